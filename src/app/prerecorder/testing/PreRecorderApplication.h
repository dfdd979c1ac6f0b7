/*
 * Sets up Qt's offscreen platform with a fixed set of screens and gives tests a way to send key
 * and mouse presses. Tests call preRecorderApplication() before anything else makes the
 * application, since Qt picks its platform once, at that point.
 */
#pragma once

#include "TestApplication.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

// The offscreen tests' application: three displays at x -1920, 0 and 1440, listed out of order.
inline QApplication& preRecorderApplication()
{
    // Never deleted, so the folder and the screen file in it last as long as the process.
    static QTemporaryDir* folder = new QTemporaryDir;
    static const bool configured = [] {
        QFile config(folder->filePath(QStringLiteral("screens.json")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(R"({"screens": [
  {"name": "MIDDLE", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "PORTRAIT", "x": 1440, "y": 0, "width": 1080, "height": 1920, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "WIDE", "x": -1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toUtf8());
        return true;
    }();
    Q_UNUSED(configured);
    return testApplication();
}

// What a key or a click does, sent straight to the widget.
inline void pressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Sends the press alone, without a release, at the widget's centre; the tiles act on the press.
inline void clickLeft(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}
