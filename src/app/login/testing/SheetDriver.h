/*
 * Gives a test a real window from which it opens the login sheet, while a repeating timer clicks
 * alerts away. openLoginSheet runs the segue registered in the constructor and remembers the sheet
 * around the returned controller. The timer works only while events are processed.
 */
#pragma once

#include "LoginStoryboard.h"
#include "LoginViewController.h"
#include "Sheet.h"
#include "TavrinAlert.h"
#include "TestApplication.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// For tests: a window that opens the login sheet, and a watcher that answers
// every alert with its first button and keeps its texts.
class SheetDriver
{
public:
    SheetDriver()
    {
        LoginStoryboard::registerSegues();
        m_window.setObjectName(QStringLiteral("mainWindow"));
        m_window.resize(640, 420);
        m_window.show();
        m_alertWatch.setInterval(20);
        QObject::connect(&m_alertWatch, &QTimer::timeout, [this] { answerAlert(); });
        m_alertWatch.start();
    }

    LoginViewController* openLoginSheet()
    {
        auto* content = qobject_cast<LoginViewController*>(m_window.performSegue(QStringLiteral("loginSegue")));
        m_sheet = content ? qobject_cast<Sheet*>(content->window()) : nullptr;
        return content;
    }

    Sheet* sheet() const { return m_sheet; }
    bool sheetIsOpen() const { return m_sheet && m_sheet->isVisible(); }
    ViewController& window() { return m_window; }
    // "message | informative" of every alert answered so far.
    const QStringList& alerts() const { return m_alerts; }

private:
    void answerAlert()
    {
        auto* alert = qobject_cast<TavrinAlert*>(QApplication::activeModalWidget());
        if (!alert || !alert->isVisible())
            return;
        m_alerts << alert->text() + QStringLiteral(" | ") + alert->informativeText();
        // Without alertButtons the box's own buttons are used; value(0) yields null on an empty
        // list, where first() would not be allowed.
        QAbstractButton* first = alert->alertButtons().isEmpty() ? alert->buttons().value(0) : alert->alertButtons().first();
        if (first)
            first->click();
    }

    // Declared first, because members are built in this order and the window needs an application.
    QApplication& m_application = testApplication();
    ViewController m_window;
    // Turns null by itself when the sheet is destroyed, so sheetIsOpen may be asked after closing.
    QPointer<Sheet> m_sheet;
    QTimer m_alertWatch;
    QStringList m_alerts;
};
