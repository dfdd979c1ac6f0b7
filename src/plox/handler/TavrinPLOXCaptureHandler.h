#pragma once

#include "AudioEventInfo.h"
#include "GenericPauser.h"
#include "GenericPauserHandler.h"
#include "ImageScaler.h"
#include "MonolithicHandler.h"
#include "QVXImage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PLOX {
class AACTrack;
class H264Track;
class Writer;
} // namespace PLOX

// Writes one PLOX file by itself: the first video input as H.264 (track 100, no side over
// 4096 pixels) and the microphone, 32-bit float at 44100 Hz, as AAC (track 103) through a
// pauser. The recorder does not use it; the routing handler writes the system's files.
class TavrinPLOXCaptureHandler : public QVXCapture::MonolithicHandler,
                                 public QVXCapture::GenericPauserHandler<QVXCapture::AudioEventInfo> {
public:
    static constexpr std::uint32_t kMaxSide = 4096;
    static constexpr std::uint32_t kSilencePieceBytes = 44100;
    static constexpr double kMicrophoneSampleRate = 44100;

    // Throws when the file cannot be created.
    TavrinPLOXCaptureHandler(const std::string& path, const std::string& version);
    ~TavrinPLOXCaptureHandler() override;

    void addInput(QVXCapture::VideoEventIssuer* issuer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CaptureBuffer& buffer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                    int64_t displayTime, int64_t displayDuration, int32_t timeScale) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CompressedCaptureBuffer& buffer) override;
    using QVXCapture::VideoCaptureHandler::videoEvent;

    void addInput(QVXCapture::AudioInput* input) override;
    void audioEvent(QVXCapture::AudioInput* input, const uint8_t* bytes, uint32_t count,
                    const media::AudioStreamDescription& description) override;
    void retainedAudioEvent(QVXCapture::AudioInput* input,
                            const std::shared_ptr<QVXCapture::AudioSampleBuffer>& sampleBuffer) override;

    void startCapture() override;
    void stopCapture() override;
    double prepareToPauseCapture() override;
    double pausingCapture(double pauseSeconds, bool flag) override;
    double pauseCapture(double pauseSeconds) override;
    double minSecondsRecorded() override;
    double pauseBufferLength() override;

    bool processEvent(const QVXCapture::AudioEventInfo& event) override;

    // A muted microphone is recorded as silence of the same length.
    void setMicrophoneMuted(bool muted) { m_microphoneMuted = muted; }
    bool isMicrophoneMuted() const { return m_microphoneMuted; }
    void setSystemAudioMuted(bool muted) { m_systemAudioMuted = muted; }
    bool isSystemAudioMuted() const { return m_systemAudioMuted; }

private:
    static bool isMicrophoneFormat(const media::AudioStreamDescription& description);
    void encode(const QVXImage& image, std::uint32_t framePeriods);
    void writeSilence(PLOX::AACTrack& track, std::uint32_t length);

    std::shared_ptr<PLOX::Writer> m_writer;
    std::mutex m_mutex; // guards the tracks and the input below, made on first use
    std::shared_ptr<PLOX::H264Track> m_videoTrack;
    QVXCapture::VideoEventIssuer* m_videoInput = nullptr;
    std::unique_ptr<QVXImage> m_scaled; // only for frames over the largest side
    media::ImageScaler m_scaler;
    std::shared_ptr<PLOX::AACTrack> m_microphoneTrack;
    QVXCapture::GenericPauser<QVXCapture::AudioEventInfo> m_microphonePauser;
    const std::vector<std::uint8_t> m_silence;
    std::atomic<bool> m_microphoneMuted{false};
    std::atomic<bool> m_systemAudioMuted{false};
};
