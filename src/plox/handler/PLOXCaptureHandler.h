#pragma once

#include "PLOXMetaDataHandlerInterface.h"

#include "AudioEventInfo.h"
#include "AudioInputMixer.h"
#include "AudioInputMixerOutputHandler.h"
#include "CompressedCaptureBuffer.h"
#include "GenericPauser.h"
#include "GenericPauserHandler.h"
#include "ImageScaler.h"
#include "MonolithicHandler.h"
#include "QVXImage.h"
#include "SampleRateConverter.h"
#include "ScreenVideoEventInfo.h"
#include "TrackTagType.h"
#include "VideoEventInfo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PLOX {
class AACTrack;
class CursorWriter;
class H264Track;
class PLOXTrack;
class RawQVX2Track;
class Writer;
} // namespace PLOX

// Turns the capture engine's events into one PLOX file: screen or camera video
// as H.264 (or the screen as the engine's own QVX2 samples, with the cursor kept
// in two metadata streams beside the file), microphone and system audio as AAC (mixed into one track when asked),
// each input run through a pauser so that every track stops at one common
// pause time. Track time comes from frame periods and PCM written, never from
// capture timestamps, so pauses leave no gaps and tracks cannot drift apart.
// Events may arrive from several threads at once.
class PLOXCaptureHandler : public QVXCapture::MonolithicHandler,
                           public PLOXMetaDataHandlerInterface,
                           public QVXCapture::GenericPauserHandler<QVXCapture::CompressedCaptureBuffer>,
                           public QVXCapture::GenericPauserHandler<QVXCapture::ScreenVideoEventInfo>,
                           public QVXCapture::GenericPauserHandler<QVXCapture::VideoEventInfo>,
                           public QVXCapture::GenericPauserHandler<QVXCapture::AudioEventInfo>,
                           public QVXCapture::AudioInputMixerOutputHandler {
public:
    static constexpr std::uint32_t kMaxScreenSide = 4096;
    static constexpr std::uint32_t kSilenceBufferBytes = 44100;
    static constexpr double kMicrophoneSampleRate = 44100;
    static constexpr double kCameraFramesPerSecond = 30;

    // Creates the PLOX file at path and its backup index at path + ".bif", and
    // the two cursor streams, each new, in the metadata folder; throws when any
    // of them cannot be created.
    PLOXCaptureHandler(const std::string& path, const std::string& metaDataFolder, const std::string& version,
                       bool recordScreenAsQVX2, bool useAudioMixer);
    ~PLOXCaptureHandler() override;

    // Makes a folder of the name, for this user alone, inside a recording's
    // metadata folder, for the streams of a second handler of the recording:
    // stream names are fixed, and two handlers never share a stream. Throws
    // when it cannot be made.
    static std::string makeMetaDataSubfolder(const std::string& folder, const std::string& name);

    // Video inputs.
    void addInput(QVXCapture::VideoEventIssuer* issuer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CaptureBuffer& buffer) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer,
                    int64_t displayTime, int64_t displayDuration, int32_t timeScale) override;
    void videoEvent(QVXCapture::VideoEventIssuer* issuer, const QVXCapture::CompressedCaptureBuffer& buffer) override;
    using QVXCapture::VideoCaptureHandler::videoEvent;

    // Audio inputs.
    void addInput(QVXCapture::AudioInput* input) override;
    void audioEvent(QVXCapture::AudioInput* input, const uint8_t* bytes, uint32_t count,
                    const media::AudioStreamDescription& description) override;
    void retainedAudioEvent(QVXCapture::AudioInput* input,
                            const std::shared_ptr<QVXCapture::AudioSampleBuffer>& sampleBuffer) override;
    void audioInputOutputtedData(const uint8_t* bytes, uint32_t count,
                                 const media::AudioStreamDescription& description) override;

    // Capture lifecycle.
    void startCapture() override;
    void stopCapture() override;
    double prepareToPauseCapture() override;
    double pausingCapture(double pauseSeconds, bool flag) override;
    double pauseCapture(double pauseSeconds) override;
    uint64_t getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() override;
    double minSecondsRecorded() override;
    double pauseBufferLength() override;

    // Metadata streams: the cursor image stream, then the cursor opacity stream.
    void startMetaDataCapture() override {}
    void closeMetaDataFile() override {}
    std::vector<std::string> filenames() const override;

    // Pausers call these with the events they let through.
    bool processEvent(const QVXCapture::CompressedCaptureBuffer& event) override;
    bool processEvent(const QVXCapture::ScreenVideoEventInfo& event) override;
    bool processEvent(const QVXCapture::VideoEventInfo& event) override;
    bool processEvent(const QVXCapture::AudioEventInfo& event) override;

private:
    template <typename T>
    using Pauser = QVXCapture::GenericPauser<T>;

    template <typename Action>
    void forEachPauser(Action action);
    void addCameraInput(QVXCapture::VideoEventIssuer* issuer);
    void addScreenInput(QVXCapture::VideoEventIssuer* issuer);
    void addQVX2ScreenInput(QVXCapture::VideoEventIssuer* issuer);
    void writeCursor(QVXCapture::CursorImageInfo& cursor, double frameRate);
    void prepareScreenScaling(std::uint32_t& width, std::uint32_t& height);
    Pauser<QVXCapture::AudioEventInfo>* microphonePauserFor(const media::AudioStreamDescription& description);
    Pauser<QVXCapture::AudioEventInfo>* systemAudioPauserFor(const media::AudioStreamDescription& description);
    std::shared_ptr<PLOX::AACTrack> createAACTrack(const media::AudioStreamDescription& description,
                                                   PLOX::TrackTagType tag);
    void keepTrack(std::shared_ptr<PLOX::PLOXTrack> track);
    bool writeSilence(QVXCapture::AudioInput* input, uint32_t length);
    uint32_t convertedSilenceLength(uint32_t length, const media::AudioStreamDescription& input) const;
    std::shared_ptr<PLOX::AACTrack> ownTrackOf(QVXCapture::AudioInput* input) const;

    std::string m_path;
    std::shared_ptr<PLOX::Writer> m_writer;
    std::unique_ptr<PLOX::CursorWriter> m_cursorWriter;
    std::vector<std::string> m_cursorStreamPaths;
    const bool m_recordScreenAsQVX2;
    const bool m_useAudioMixer;
    const std::vector<std::uint8_t> m_silence;

    // Guards the lazily made tracks, pausers and inputs below; never held
    // while a pauser or the writer works.
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<PLOX::PLOXTrack>> m_tracks;
    std::shared_ptr<PLOX::RawQVX2Track> m_qvx2ScreenTrack;
    std::shared_ptr<PLOX::H264Track> m_screenTrack;
    std::shared_ptr<PLOX::H264Track> m_cameraTrack;
    std::shared_ptr<PLOX::AACTrack> m_microphoneTrack;
    std::shared_ptr<PLOX::AACTrack> m_systemAudioTrack;
    std::shared_ptr<PLOX::AACTrack> m_mixDownTrack;
    std::unique_ptr<Pauser<QVXCapture::CompressedCaptureBuffer>> m_compressedScreenPauser;
    std::unique_ptr<Pauser<QVXCapture::ScreenVideoEventInfo>> m_screenPauser;
    std::unique_ptr<Pauser<QVXCapture::VideoEventInfo>> m_cameraPauser;
    std::unique_ptr<Pauser<QVXCapture::AudioEventInfo>> m_microphonePauser;
    std::unique_ptr<Pauser<QVXCapture::AudioEventInfo>> m_systemAudioPauser;
    QVXCapture::VideoEventIssuer* m_screenInput = nullptr;
    QVXCapture::VideoEventIssuer* m_cameraInput = nullptr;
    QVXCapture::AudioInput* m_microphoneInput = nullptr;
    QVXCapture::AudioInput* m_systemAudioInput = nullptr;

    // Used only on the screen input's thread.
    bool m_screenIsFlipped = false;
    std::uint64_t m_screenFramePeriodsWritten = 0; // QVX2 screen: times the cursor
    float m_scaleFactor = 1;
    std::unique_ptr<QVXImage> m_scaledImage;
    media::ImageScaler m_scaler;

    // Used only on the microphone's thread.
    std::unique_ptr<media::SampleRateConverter> m_sampleRateConverter;

    // After the tracks: the mixer hands out what it still holds when it ends.
    std::unique_ptr<QVXCapture::AudioInputMixer> m_mixer;
    std::atomic<bool> m_closed{false};
};
