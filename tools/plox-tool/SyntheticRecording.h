#pragma once

#include <memory>
#include <optional>
#include <string>

namespace PLOX {
class AACTrack;
class H264Track;
class Writer;
} // namespace PLOX

namespace ploxtool {

class TestPattern;
class ToneGenerator;

// Records a synthetic capture into a PLOX file as the recorder would: screen
// (and optionally camera) frames and a tone, delivered in time order.
class SyntheticRecording {
public:
    struct Settings {
        double seconds = 0;
        bool camera = false;
        // Capture time at which the recording pauses and resumes; the paused
        // span is left out of every track alike.
        std::optional<double> pauseAt;
        std::optional<double> resumeAt;
        // Capture time at which the process ends abruptly, leaving the file
        // and its backup index as a crash would.
        std::optional<double> crashAt;
    };

    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;
    static constexpr double kScreenFramesPerSecond = 15;
    static constexpr int kCameraWidth = 1024;
    static constexpr int kCameraHeight = 576;
    static constexpr double kCameraFramesPerSecond = 30;
    static constexpr int kSampleRate = 44100;
    static constexpr int kToneFrequency = 1000;
    // Audio arrives in 10 ms blocks, as capture delivers it.
    static constexpr int kAudioBlockFrames = kSampleRate / 100;

    SyntheticRecording(std::string path, Settings settings);
    ~SyntheticRecording();

    void write();

private:
    bool isPaused(double captureTime) const;
    void createTracks();
    void writeBlock(std::int64_t block);
    void writeVideoUpTo(double captureTime);
    void writeAudioBlock(std::int64_t block);

    std::string m_path;
    Settings m_settings;
    std::shared_ptr<PLOX::Writer> m_writer;
    std::shared_ptr<PLOX::H264Track> m_screenTrack;
    std::shared_ptr<PLOX::H264Track> m_cameraTrack;
    std::shared_ptr<PLOX::AACTrack> m_audioTrack;
    std::unique_ptr<TestPattern> m_screenPattern;
    std::unique_ptr<TestPattern> m_cameraPattern;
    std::unique_ptr<ToneGenerator> m_tone;
    std::int64_t m_nextScreenFrame = 0;
    std::int64_t m_nextCameraFrame = 0;
};

} // namespace ploxtool
