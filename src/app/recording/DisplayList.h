#pragma once

#include <QList>
#include <QRect>
#include <QtGlobal>

#include <optional>

// The displays of the desktop, each known by the identifier its RandR monitor's name gives
// (the one the application's screens carry), so that a display keeps its identifier while
// others come and go.
class DisplayList {
public:
    // In the platform's order of monitors.
    static QList<quint32> displays();
    // The display's frame, top-left origin, in pixels; none when it is not connected.
    static std::optional<QRect> frameForRecording(quint32 display);
};
