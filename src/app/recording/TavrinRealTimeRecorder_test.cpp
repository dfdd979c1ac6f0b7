#include "TavrinRealTimeRecorder.h"

#include "AudioInput.h"
#include "Recorder.h"

#include <gtest/gtest.h>

using QVXCapture::CaptureOptions;

namespace {

// Keeps the options of every build; its engine recorder has no inputs, or one that cannot
// open when preparation is to fail.
class OptionsRecorder : public TavrinRealTimeRecorder {
public:
    std::vector<CaptureOptions> builds;
    bool failWithAudio = false;

protected:
    void createAndPrepareRecorder(const CaptureOptions& options) override
    {
        builds.push_back(options);
        m_recorder = std::make_shared<QVXCapture::Recorder>();
        if (failWithAudio && options.audioMode != CaptureOptions::NoAudio)
            m_recorder->addInput(std::make_unique<QVXCapture::AudioInput>(m_recorder->gate(), nullptr));
        m_recorder->prepareRecording();
    }
};

CaptureOptions optionsFor(QRectF rect, std::optional<QString> audio, std::optional<QString> camera = {},
                          double aspect = 1, bool systemAudio = false)
{
    return OptionsRecorder().captureOptions(rect, 1, audio, camera, aspect, true, systemAudio, true);
}

} // namespace

TEST(TavrinRealTimeRecorderTest, LargeDisplaysAreScaledToFit)
{
    struct Case {
        QRectF rect;
        float scaleToFit;
    };
    for (const Case& c : {Case{{0, 0, 3840, 2160}, 0.5f}, Case{{0, 0, 1280, 800}, 1.0f},
                          Case{{1920, 0, 2560, 1080}, 0.75f}}) {
        const CaptureOptions options = optionsFor(c.rect, QString());
        EXPECT_FLOAT_EQ(options.scaleToFit, c.scaleToFit) << c.rect.width();
        EXPECT_EQ(options.captureRect.origin.x, c.rect.x());
        EXPECT_EQ(options.codec, "avc1");
        EXPECT_EQ(options.captureCursor, 1);
    }
}

TEST(TavrinRealTimeRecorderTest, MicrophoneAndSystemAudioChoices)
{
    const CaptureOptions none = optionsFor({0, 0, 800, 600}, std::nullopt);
    EXPECT_EQ(none.audioMode, CaptureOptions::NoAudio);
    EXPECT_EQ(none.microphoneUniqueID, "");
    EXPECT_FALSE(none.systemAudio);

    const CaptureOptions systemOnly = optionsFor({0, 0, 800, 600}, std::nullopt, {}, 1, true);
    EXPECT_EQ(systemOnly.audioMode, CaptureOptions::MicrophoneAndSystemAudio);
    EXPECT_TRUE(systemOnly.systemAudio);

    const CaptureOptions defaultMicrophone = optionsFor({0, 0, 800, 600}, QString());
    EXPECT_EQ(defaultMicrophone.audioMode, CaptureOptions().audioMode);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.sampleRate, 44100);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.channelsPerFrame, 1u);
    EXPECT_EQ(defaultMicrophone.microphoneFormat.bitsPerChannel, 16u);

    const CaptureOptions unavailable = OptionsRecorder().captureOptions(QRectF(0, 0, 800, 600), 1, QString("mic"),
                                                                        std::nullopt, 1, true, true, false);
    EXPECT_FALSE(unavailable.systemAudio);
    EXPECT_EQ(unavailable.microphoneUniqueID, "mic");
}

TEST(TavrinRealTimeRecorderTest, CameraIs576PixelsHighAtFifteenFrames)
{
    for (const auto& [aspect, width] : {std::pair{16.0 / 9, 1024}, {4.0 / 3, 768}}) {
        const CaptureOptions options = optionsFor({0, 0, 800, 600}, QString(), QString("/dev/video0"), aspect);
        EXPECT_EQ(options.cameraWidth, width);
        EXPECT_EQ(options.cameraHeight, 576);
        EXPECT_EQ(options.cameraFrameRate, 15);
        EXPECT_EQ(options.cameraUniqueID, "/dev/video0");
    }
    EXPECT_EQ(optionsFor({0, 0, 800, 600}, QString()).cameraUniqueID, "");
}

TEST(TavrinRealTimeRecorderTest, PauseAndResumeOnlyWhenTheyChangeSomething)
{
    OptionsRecorder recorder;
    recorder.pauseRecording();
    EXPECT_EQ(recorder.duration(), 0);
    recorder.prepareRecording(QRectF(0, 0, 800, 600), 1, QString(), std::nullopt, 1, true, false, false);
    recorder.startRecording();
    recorder.resumeRecording();
    EXPECT_TRUE(recorder.isRecording());
    recorder.pauseRecording();
    recorder.pauseRecording();
    EXPECT_TRUE(recorder.paused());
    EXPECT_EQ(recorder.peakAudioLevel(), -100000000);
    recorder.resumeRecording();
    EXPECT_TRUE(recorder.isRecording());
}

TEST(TavrinRealTimeRecorderTest, FailedPreparationIsRetriedOnceWithoutAudioUnlessSystemAudioIsOn)
{
    OptionsRecorder withoutSystemAudio;
    withoutSystemAudio.failWithAudio = true;
    withoutSystemAudio.prepareRecording(QRectF(0, 0, 800, 600), 1, QString(), std::nullopt, 1, true, false, true);
    ASSERT_EQ(withoutSystemAudio.builds.size(), 2u);
    EXPECT_EQ(withoutSystemAudio.builds[1].audioMode, CaptureOptions::NoAudio);
    EXPECT_EQ(withoutSystemAudio.state(), QVXCapture::Recorder::Idle);

    OptionsRecorder withSystemAudio;
    withSystemAudio.failWithAudio = true;
    withSystemAudio.prepareRecording(QRectF(0, 0, 800, 600), 1, QString(), std::nullopt, 1, true, true, true);
    EXPECT_EQ(withSystemAudio.builds.size(), 1u);
    EXPECT_EQ(withSystemAudio.state(), QVXCapture::Recorder::PreparationFailed);
}
