#include "DisplayList.h"

#include "X11Displays.h"

QList<quint32> DisplayList::displays()
{
    QList<quint32> result;
    const auto monitors = QVXCapture::X11Displays::monitors({});
    for (size_t index = 0; index < monitors.size(); ++index)
        result << static_cast<quint32>(index);
    return result;
}

std::optional<QRect> DisplayList::frameForRecording(quint32 display)
{
    const auto monitors = QVXCapture::X11Displays::monitors({});
    if (display >= monitors.size())
        return std::nullopt;
    const auto& monitor = monitors[display];
    return QRect(monitor.x, monitor.y, monitor.width, monitor.height);
}
