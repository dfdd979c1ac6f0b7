#pragma once

#include <QList>
#include <QRect>
#include <QtGlobal>

#include <optional>

// The displays of the desktop, numbered by their place in the RandR monitor list (the order
// Qt shows its screens in), so that a display number means the same everywhere.
class DisplayList {
public:
    static QList<quint32> displays();
    // The display's frame, top-left origin, in pixels; none when it is not connected.
    static std::optional<QRect> frameForRecording(quint32 display);
};
