/*
 * Checks how the routing handler shares out inputs between two files and merges their answers into
 * one. Counting handlers stand in for the files, while the inputs are real engine objects that are
 * only passed as arguments. The routing handler takes ownership of the counting handlers, so tests
 * that read counts keep a reference to them.
 */
#include "TavrinCaptureHandler.h"

#include "AVFCameraInput.h"
#include "AudioInput.h"
#include "BetterSystemAudioInput.h"
#include "DeliveryGate.h"
#include "ScreenInput.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QVXCapture;

namespace {

// A file's handler that counts what reaches it and answers as it is told.
class CountingHandler : public MonolithicHandler {
public:
    // The order of the fields matters: the pause test fills them by position.
    struct Answers {
        double prepareToPause = 0;
        double pausing = 0;
        double pause = 0;
        double maxSeconds = 0;
        double minSeconds = 0;
    };
    CountingHandler() = default;
    explicit CountingHandler(Answers answers)
        : m_answers(answers)
    {
    }

    void addInput(VideoEventIssuer*) override { ++videoInputs; }
    // The three video overloads share one counter, so a test sees that a frame arrived but not in
    // which form.
    void videoEvent(VideoEventIssuer*, const CaptureBuffer&) override { ++videoEvents; }
    void videoEvent(VideoEventIssuer*, const std::shared_ptr<QVXImage>&, int64_t, int64_t, int32_t) override
    {
        ++videoEvents;
    }
    void videoEvent(VideoEventIssuer*, const CompressedCaptureBuffer&) override { ++videoEvents; }
    void addInput(AudioInput*) override { ++audioInputs; }
    void audioEvent(AudioInput*, const uint8_t*, uint32_t, const media::AudioStreamDescription&) override
    {
        ++audioEvents;
    }
    void retainedAudioEvent(AudioInput*, const std::shared_ptr<AudioSampleBuffer>&) override { ++audioEvents; }
    void startCapture() override { ++starts; }
    double prepareToPauseCapture() override { return m_answers.prepareToPause; }
    double pausingCapture(double, bool) override { return m_answers.pausing; }
    double pauseCapture(double) override { return m_answers.pause; }
    double maxSecondsRecorded() override { return m_answers.maxSeconds; }
    double minSecondsRecorded() override { return m_answers.minSeconds; }

    int videoInputs = 0;
    int videoEvents = 0;
    int audioInputs = 0;
    int audioEvents = 0;
    int starts = 0;

private:
    Answers m_answers;
};

// The gate stands first because members are built in declaration order and the four inputs are
// constructed with it.
struct Inputs {
    DeliveryGate gate;
    ScreenInput screen{gate, nullptr, QVXRectCreate(0, 0, 64, 64), 15};
    AVFCameraInput camera{gate, nullptr, QVXRectCreate(0, 0, 64, 64), 15};
    AudioInput microphone{gate, nullptr};
    BetterSystemAudioInput systemAudio{gate, nullptr};

    // Adds all four inputs before sending each a single event, so every count equals the number of
    // inputs routed to that file.
    void addTo(TavrinCaptureHandler& handler)
    {
        handler.addInput(&screen);
        handler.addInput(&camera);
        handler.addInput(&microphone);
        handler.addInput(&systemAudio);
        handler.videoEvent(&screen, CaptureBuffer{});
        handler.videoEvent(&camera, CaptureBuffer{});
        const uint8_t bytes[4]{};
        handler.audioEvent(&microphone, bytes, 4, {});
        handler.audioEvent(&systemAudio, bytes, 4, {});
    }
};

} // namespace

TEST(TavrinCaptureHandlerTest, WithoutACameraEverythingButTheCameraGoesToTheScreenFile)
{
    auto screen = std::make_unique<CountingHandler>();
    // Taken before the move, which leaves the unique_ptr empty; the object itself stays where it
    // is.
    CountingHandler& screenFile = *screen;
    TavrinCaptureHandler handler(std::move(screen), nullptr);
    Inputs inputs;
    inputs.addTo(handler);
    // Two video inputs were added but one arrives: the camera has no file to go to. Both audio
    // inputs arrive, hence 2 below.
    EXPECT_EQ(screenFile.videoInputs, 1);
    EXPECT_EQ(screenFile.videoEvents, 1);
    EXPECT_EQ(screenFile.audioInputs, 2);
    EXPECT_EQ(screenFile.audioEvents, 2);
    EXPECT_EQ(handler.name(), "TavrinCaptureHandler");
}

TEST(TavrinCaptureHandlerTest, WithACameraTheMicrophoneGoesWithTheCamera)
{
    auto screen = std::make_unique<CountingHandler>();
    auto camera = std::make_unique<CountingHandler>();
    CountingHandler& screenFile = *screen;
    CountingHandler& cameraFile = *camera;
    TavrinCaptureHandler handler(std::move(screen), std::move(camera));
    Inputs inputs;
    inputs.addTo(handler);
    handler.startCapture();
    EXPECT_EQ(screenFile.videoInputs, 1);
    // The two audio inputs are split: system audio stays with the screen, the microphone follows
    // the camera.
    EXPECT_EQ(screenFile.audioInputs, 1);
    EXPECT_EQ(screenFile.audioEvents, 1);
    EXPECT_EQ(cameraFile.videoInputs, 1);
    EXPECT_EQ(cameraFile.videoEvents, 1);
    EXPECT_EQ(cameraFile.audioInputs, 1);
    EXPECT_EQ(cameraFile.audioEvents, 1);
    EXPECT_EQ(screenFile.starts + cameraFile.starts, 2);

    // An input that was never added has no route, so its event is dropped and the total stays at
    // the 2 events sent by addTo.
    DeliveryGate gate;
    AudioInput neverAdded(gate, nullptr);
    handler.audioEvent(&neverAdded, nullptr, 0, {});
    EXPECT_EQ(screenFile.audioEvents + cameraFile.audioEvents, 2);
}

TEST(TavrinCaptureHandlerTest, PauseAndDurationAnswersOfBothFiles)
{
    // The values stand for prepareToPause, pausing, pause, maxSeconds and minSeconds. The larger
    // answer wins for preparing (2.0 over 1.5), pausing done (4.1 over 4.0) and the maximum (8
    // over 7); the smaller wins for pausingCapture (3.0 under 3.2) and the minimum (5 under 6).
    TavrinCaptureHandler handler(std::make_unique<CountingHandler>(CountingHandler::Answers{1.5, 3.2, 4.0, 7, 6}),
                                 std::make_unique<CountingHandler>(CountingHandler::Answers{2.0, 3.0, 4.1, 8, 5}));
    EXPECT_EQ(handler.prepareToPauseCapture(), 2.0);
    EXPECT_EQ(handler.pausingCapture(3.5, false), 3.0);
    EXPECT_EQ(handler.pauseCapture(3.5), 4.1);
    EXPECT_EQ(handler.maxSecondsRecorded(), 8);
    EXPECT_EQ(handler.minSecondsRecorded(), 5);
    // CountingHandler does not override pauseBufferLength, so it has no answer of its own here.
    EXPECT_EQ(handler.pauseBufferLength(), 0);
}

TEST(TavrinCaptureHandlerTest, LevelInDecibels)
{
    TavrinCaptureHandler handler(std::make_unique<CountingHandler>(), nullptr);
    // The level starts at 0, and the logarithm of 0 is minus infinity. A level of 0.5 gives 20
    // log10(0.5), about -6.02.
    EXPECT_EQ(handler.audioLevel(), -INFINITY);
    *handler.getLevelContainer() = 0.5f;
    EXPECT_NEAR(handler.audioLevel(), -6.02, 0.01);
}
