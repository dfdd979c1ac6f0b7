#pragma once

#include <memory>
#include <optional>
#include <string>

namespace QVXCapture {
class Recorder;
} // namespace QVXCapture

namespace ploxtool {

class CaptureHandlerFactory;

// One recording through the capture engine and the capture handler: the
// screen (H.264, or QVX2 with cursor streams) with microphone and system audio mixed at path, and the camera at
// cameraPath when one is given.
class CaptureSession {
public:
    struct Settings {
        std::string path;
        std::optional<std::string> cameraPath;
        int width = 1920;
        int height = 1080;
        // In real time, or as fast as the machine goes.
        bool paced = true;
        // The screen compressed by the engine as QVX2, its cursor in streams in the metadata folder.
        bool screenAsQVX2 = false;
        // The recording's own folder for its metadata streams.
        std::string metadataFolder;
    };

    explicit CaptureSession(const Settings& settings);
    ~CaptureSession();

    void start();
    void pause();
    void resume();
    void stop();
    // Seconds every input of the screen file has recorded.
    double secondsRecorded() const;
    // Seconds of the longest track of either file.
    double furthestSecondsRecorded() const;

private:
    std::shared_ptr<CaptureHandlerFactory> m_factory;
    std::unique_ptr<QVXCapture::Recorder> m_recorder;
};

} // namespace ploxtool
