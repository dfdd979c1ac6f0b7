#pragma once

#include <string>

namespace ploxtool {

// Records the first display of an X desktop, with the microphone and the system audio when
// asked, through the recorder facade exactly as a recording segment does.
class DesktopRecording {
public:
    struct Settings {
        std::string path;
        std::string display; // empty: $DISPLAY
        bool microphone = false;
        bool systemAudio = false;
        double seconds = 0;
    };

    // Throws when the display cannot be reached or the recording cannot start.
    static void record(const Settings& settings);
};

} // namespace ploxtool
