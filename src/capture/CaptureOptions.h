#pragma once

#include "AudioStreamDescription.h"
#include "QVXRect.h"

#include <string>

namespace QVXCapture {

// What a recorder is to capture, as RecorderBuilder takes it.
struct CaptureOptions {
    enum AudioMode { NoAudio = 0, Microphone = 1, MicrophoneAndSystemAudio = 2 };

    int audioMode = Microphone;
    // When set, the builder asks the factory for the front-most-window handler and for the
    // cursor location and action handlers.
    int captureFrontMostWindow = 0;
    int captureCursorData = 0;

    // "avc1": screen frames go to handlers uncompressed; "qvx2": compressed as QVX2 samples.
    std::string codec = "avc1";
    FloatRect captureRect{{0, 0}, {1024, 768}}; // in points
    int frameRate = 30;
    float scaleToFit = 1; // applied to the rectangle's pixel size
    float scale = 1; // the display's pixels per point; X11 coordinates are pixels already
    int captureCursor = 1;
    bool showCursor = true;
    std::string outputPath;
    std::string temporaryFolder;

    // The server's default source, asked for by name: on a computer without a microphone it is
    // the monitor of the speakers, so it is recorded only when asked for explicitly.
    static constexpr const char* kDefaultMicrophone = "@DEFAULT_SOURCE@";
    std::string microphoneUniqueID = kDefaultMicrophone; // empty: no microphone
    media::AudioStreamDescription microphoneFormat = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);
    bool systemAudio = false;

    std::string cameraOutputPath;
    std::string cameraUniqueID; // empty: no camera
    int cameraWidth = 0;
    int cameraHeight = 0;
    int cameraFrameRate = 15;
};

} // namespace QVXCapture
