#pragma once

#include <QRect>
#include <QString>

class QScreen;

// Identifies displays across runs of the recorder (the recording-settings
// file stores the display it recorded) and gives their recording frames.
class ScreenDisplay
{
public:
    // A display's identifier is derived from its output name ("HDMI-1"), so
    // it stays the same while the display stays on the same output: the
    // first four bytes of the SHA-1 digest of the UTF-8 name, big-endian;
    // never 0.
    static quint32 displayIDForName(const QString& outputName);
    static quint32 displayID(const QScreen& screen);
    // The first screen, in the platform's screen order, with that
    // identifier; nullptr when none has it.
    static QScreen* screenForDisplayID(quint32 displayID);
    // The screen's frame in desktop coordinates with a top-left origin; a
    // display placed above the primary one has a negative y.
    static QRect frameForRecording(const QScreen& screen);
};
