/*
 * Queries the X11 monitors on each call and matches them by an identifier computed from their
 * names. It keeps no list of its own, so a display returned by displays() may have no frame by the
 * time frameForRecording() is asked.
 */
#include "DisplayList.h"

#include "ScreenDisplay.h"
#include "X11Displays.h"

namespace {

quint32 identifierOf(const QVXCapture::X11Displays::Monitor& monitor)
{
    return ScreenDisplay::displayIDForName(QString::fromStdString(monitor.name));
}

} // namespace

QList<quint32> DisplayList::displays()
{
    QList<quint32> result;
    for (const auto& monitor : QVXCapture::X11Displays::monitors({}))
        result << identifierOf(monitor);
    return result;
}

std::optional<QRect> DisplayList::frameForRecording(quint32 display)
{
    for (const auto& monitor : QVXCapture::X11Displays::monitors({})) {
        if (identifierOf(monitor) == display)
            return QRect(monitor.x, monitor.y, monitor.width, monitor.height);
    }
    return std::nullopt;
}
