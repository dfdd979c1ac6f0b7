#pragma once

#include <QString>

// Which microphone to record from.
class AudioDeviceHelper {
public:
    // The shared recording settings' microphone while it is connected, else the default
    // microphone, else the empty string (no microphone).
    static QString currentInputDeviceID();
    // The default microphone's unique identifier; empty when there is none.
    static QString defaultInputDeviceID();
};
