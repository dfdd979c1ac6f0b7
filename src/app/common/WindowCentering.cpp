/*
 * Works out a window's top left corner from its outer size and moves it there, without resizing:
 * centerInScreen() uses the screen's full area, centerOnPoint() keeps to the usable one.
 */
#include "WindowCentering.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void centerInScreen(QWidget& window, const QScreen& screen)
{
    const QRect display = screen.geometry();
    const QSize frame = window.frameGeometry().size();
    window.move(qRound(display.x() + display.width() * 0.5 - frame.width() * 0.5),
                qRound(display.y() + display.height() * 0.5 - frame.height() * 0.5));
}

namespace {

// Before its first showing a window takes the size its layout asks for.
QSize frameSizeOf(const QWidget& window)
{
    // WA_Resized marks a size set explicitly, which is then trusted even before showing.
    if (window.isVisible() || window.testAttribute(Qt::WA_Resized))
        return window.frameGeometry().size();
    return window.sizeHint().expandedTo(window.minimumSize());
}

} // namespace

void centerOnPoint(QWidget& window, const QPoint& centre)
{
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect usable = screen->availableGeometry();
    const QSize frame = frameSizeOf(window).boundedTo(usable.size());
    QRect placed(QPoint(), frame);
    placed.moveCenter(centre);
    // QRect::right() is left plus width minus 1, hence the + 1. boundedTo() above keeps the upper
    // limit from falling below the lower, which std::clamp requires.
    placed.moveLeft(std::clamp(placed.left(), usable.left(), usable.right() + 1 - frame.width()));
    placed.moveTop(std::clamp(placed.top(), usable.top(), usable.bottom() + 1 - frame.height()));
    window.move(placed.topLeft());
}
