#include "WindowCentering.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void centerInScreen(QWidget& window, const QScreen& screen)
{
    const QRect display = screen.geometry();
    const QSize frame = window.frameGeometry().size();
    window.move(qRound(display.x() + display.width() * 0.5 - frame.width() * 0.5),
                qRound(display.y() + display.height() * 0.5 - frame.height() * 0.5));
}

namespace {

// Before its first showing a window takes the size its layout asks for.
QSize clientSizeOf(const QWidget& window)
{
    if (window.isVisible() || window.testAttribute(Qt::WA_Resized))
        return window.size();
    return window.sizeHint().expandedTo(window.minimumSize());
}

// The window manager's frame is known only once a window is on screen; one
// that is not yet shown will get the frame its shown neighbours have.
QMargins frameMarginsOf(const QWidget& window)
{
    if (window.isVisible() && window.windowHandle())
        return window.windowHandle()->frameMargins();
    for (const QWindow* shown : QGuiApplication::topLevelWindows()) {
        if (shown->isVisible() && shown->type() == Qt::Window && !shown->frameMargins().isNull())
            return shown->frameMargins();
    }
    return {};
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
    const QMargins margins = frameMarginsOf(window);
    const QSize frame = clientSizeOf(window).grownBy(margins).boundedTo(usable.size());
    QRect placed(QPoint(), frame);
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), usable.left(), usable.right() + 1 - frame.width()));
    placed.moveTop(std::clamp(placed.top(), usable.top(), usable.bottom() + 1 - frame.height()));
    // A window not made yet takes its position as the frame's; one made
    // already, as its own inside the frame.
    const bool made = window.testAttribute(Qt::WA_WState_Created);
    window.move(made ? placed.marginsRemoved(margins).topLeft() : placed.topLeft());
}
