#pragma once

#include "AudioEvent.h"
#include "GenericPauser.h"
#include "VideoEvent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PLOX {
class AACTrack;
class H264Track;
class Writer;
} // namespace PLOX

namespace QVXCapture {
class SyntheticScreenSource;
class SyntheticToneSource;
} // namespace QVXCapture

namespace ploxtool {

// Records the capture layer's synthetic screen (and camera) and tone into a
// PLOX file as the recorder would: pieces delivered in time order through one
// pauser per input, so that a pause stops every track at the same time.
class SyntheticRecording : public QVXCapture::GenericPauserHandler<VideoEvent>,
                           public QVXCapture::GenericPauserHandler<AudioEvent> {
public:
    struct Settings {
        double seconds = 0;
        bool camera = false;
        // Capture times of the pause and the resume; the span between is
        // left out of every track alike.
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
    static constexpr double kToneFrequency = 1000;
    // Audio arrives in 10 ms blocks, as capture delivers it.
    static constexpr int kAudioBlockFrames = kSampleRate / 100;

    SyntheticRecording(std::string path, Settings settings);
    ~SyntheticRecording() override;

    void write();

    bool processEvent(const VideoEvent& event) override;
    bool processEvent(const AudioEvent& event) override;

private:
    enum class State { Recording, Pausing, Paused };

    void createTracks();
    void openSources();
    void writeBlock(std::int64_t block);
    void deliverVideoUpTo(double captureTime);
    void deliverAudioBlock();
    void followPause(double captureTime);
    void startPausing();
    bool allReachedPauseTime();
    std::vector<QVXCapture::GenericPauser<VideoEvent>*> videoPausers() const;

    std::string m_path;
    Settings m_settings;
    std::shared_ptr<PLOX::Writer> m_writer;
    std::shared_ptr<PLOX::H264Track> m_screenTrack;
    std::shared_ptr<PLOX::H264Track> m_cameraTrack;
    std::shared_ptr<PLOX::AACTrack> m_audioTrack;
    std::unique_ptr<QVXCapture::SyntheticScreenSource> m_screen;
    std::unique_ptr<QVXCapture::SyntheticScreenSource> m_camera;
    std::unique_ptr<QVXCapture::SyntheticToneSource> m_tone;
    std::unique_ptr<QVXCapture::GenericPauser<VideoEvent>> m_screenPauser;
    std::unique_ptr<QVXCapture::GenericPauser<VideoEvent>> m_cameraPauser;
    std::unique_ptr<QVXCapture::GenericPauser<AudioEvent>> m_audioPauser;
    std::int64_t m_nextScreenFrame = 0;
    std::int64_t m_nextCameraFrame = 0;
    State m_state = State::Recording;
    double m_pauseTime = 0;
};

} // namespace ploxtool
