#include "WindowCentering.h"

#include <QScreen>
#include <QWidget>

void centerInScreen(QWidget& window, const QScreen& screen)
{
    const QRect display = screen.geometry();
    const QSize frame = window.frameGeometry().size();
    window.move(qRound(display.x() + display.width() * 0.5 - frame.width() * 0.5),
                qRound(display.y() + display.height() * 0.5 - frame.height() * 0.5));
}
