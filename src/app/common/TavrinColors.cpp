/*
 * Supplies four opaque colours held in function-local statics; three pass through byMode(), which
 * puts a plain grey in their place in USB mode, while darkBackground() is the same in both modes.
 */
#include "TavrinColors.h"

#include "USBRecorderManager.h"

namespace {
QColor byMode(const QColor& normal, double portableGrey)
{
    return USBRecorderManager::shared().USBMode() ? QColor::fromRgbF(portableGrey, portableGrey, portableGrey, 1)
                                                  : normal;
}
} // namespace

QColor TavrinColors::mainBackground()
{
    // The initialiser runs once, so USBMode() has to be settled before the first call.
    static const QColor colour = byMode(QColor::fromRgbF(0.7462658f, 0.7464091f, 0.7462418f, 1), 0.5019608);
    return colour;
}

QColor TavrinColors::secondaryViewBackground()
{
    static const QColor colour = byMode(QColor::fromRgbF(0.8540419f, 0.8542060f, 0.8540146f, 1), 0.6);
    return colour;
}

QColor TavrinColors::secondaryViewTitleBar()
{
    static const QColor colour = byMode(QColor::fromRgbF(0.9005680f, 0.9053463f, 0.9185078f, 1), 0.8039216);
    return colour;
}

QColor TavrinColors::darkBackground()
{
    static const QColor colour = QColor::fromRgbF(0.1956433f, 0.2113750f, 0.2356700f, 1);
    return colour;
}
