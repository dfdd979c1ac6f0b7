/*
 * Drives a real Recorder, wired by RecorderBuilder, with synthetic sources and checks what arrives
 * at one handler that plays all the roles. Events are first counted as arrivals on the input's
 * thread, then audio and video pass through a pauser for their kind, which hands them back through
 * processEvent to be noted as written. Tests wait on the arrival counts instead of on time, then
 * compare the written tracks, the states logged and the failed inputs. A Session builds, observes
 * and prepares the recorder, so a test begins with startRecording.
 */
#include "AVFCameraInput.h"
#include "AudioEventInfo.h"
#include "AudioInput.h"
#include "BetterSystemAudioInput.h"
#include "DefaultMetaDataCaptureHandlerFactory.h"
#include "GenericPauser.h"
#include "Observer.h"
#include "PresentationDataPoller.h"
#include "Recorder.h"
#include "RecorderBuilder.h"
#include "ScreenInput.h"
#include "ScreenVideoEventInfo.h"
#include "SyntheticSourceProvider.h"
#include "VideoEventInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace QVXCapture;

namespace {

// Runs each input's events through a pauser of its own, as a container handler does, and notes
// what it is given: per input the seconds written, a digest of the content, the threads.
class RecordingHandler : public MonolithicHandler,
                         public Handler<PresentationDataPoller, SlideInfo>,
                         public GenericPauserHandler<ScreenVideoEventInfo>,
                         public GenericPauserHandler<VideoEventInfo>,
                         public GenericPauserHandler<AudioEventInfo> {
public:
    struct Track {
        double seconds = 0;
        int events = 0;
        std::vector<uint64_t> digests; // one for each event written
    };

    // Only the address is passed on; the first test reads the value to see that the microphone's
    // peak got through.
    RecordingHandler() { setLevelContainer(&level); }

    void addInput(VideoEventIssuer* issuer) override
    {
        // Camera and screen come through the same overload, so the dynamic type of the issuer
        // tells them apart. The tolerance is one frame at 30 per second.
        const bool camera = dynamic_cast<AVFCameraInput*>(issuer) != nullptr;
        addPauser(camera ? "camera" : "screen", 1.0 / 30);
    }
    void addInput(AudioInput* input) override
    {
        const bool system = dynamic_cast<BetterSystemAudioInput*>(input) != nullptr;
        // The tolerance is the length of one sample at 44100 per second.
        addPauser(system ? "system" : "microphone", 1.0 / 44100);
    }
    // No pauser is made for slides; the call just marks the kind as added, so that arrived accepts
    // its events.
    void addInput(PresentationDataPoller*) override { addPauser("slides", 0); }

    void videoEvent(VideoEventIssuer* issuer, const CaptureBuffer& buffer) override
    {
        // Counted before the throw, so a failing screen still shows exactly one arrival.
        arrived("screen");
        if (failScreen)
            throw std::runtime_error("disk full");
        m_screenPauser->event(ScreenVideoEventInfo{issuer, buffer, 30});
    }
    void videoEvent(VideoEventIssuer* issuer, const std::shared_ptr<QVXImage>& pixelBuffer, int64_t time,
                    int64_t duration, int32_t timeScale) override
    {
        arrived("camera");
        m_cameraPauser->event(VideoEventInfo{issuer, pixelBuffer, time, duration, timeScale});
    }
    void videoEvent(VideoEventIssuer*, const CompressedCaptureBuffer&) override {}
    void audioEvent(AudioInput* input, const uint8_t* bytes, uint32_t count,
                    const media::AudioStreamDescription& description) override
    {
        const bool system = dynamic_cast<BetterSystemAudioInput*>(input) != nullptr;
        arrived(system ? "system" : "microphone");
        (system ? m_systemPauser : m_microphonePauser)->event(AudioEventInfo(input, bytes, count, description));
    }
    void retainedAudioEvent(AudioInput*, const std::shared_ptr<AudioSampleBuffer>&) override {}
    void event(PresentationDataPoller*, const Buffer<SlideInfo>& slide) override
    {
        arrived("slides");
        // Slides are delivered on a thread of their own, so the list is filled under the mutex.
        std::lock_guard lock(m_mutex);
        slides.push_back(slide);
    }

    // The pauser calls back here with the events it lets through, so tracks hold what was written
    // while arrivals hold what was delivered. The two counts may differ.
    bool processEvent(const ScreenVideoEventInfo& frame) override
    {
        const QVXImage& image = *frame.buffer.image;
        return note("screen", image.m_data, image.getSizeInBytes(), frame.durationInSeconds());
    }
    bool processEvent(const VideoEventInfo& frame) override
    {
        return note("camera", frame.pixelBuffer->m_data, frame.pixelBuffer->getSizeInBytes(),
                    frame.durationInSeconds());
    }
    bool processEvent(const AudioEventInfo& audio) override
    {
        const bool system = dynamic_cast<BetterSystemAudioInput*>(audio.input()) != nullptr;
        return note(system ? "system" : "microphone", audio.bytes(), audio.length(), audio.durationInSeconds());
    }

    void startCapture() override { forEachPauser(&GenericPauserBase::start); }
    double prepareToPauseCapture() override
    {
        // The handler answers for its furthest pauser here and for its slowest one in
        // pausingCapture. With the screen at 0.70 s and the camera at 0.73 s, this returns 0.73,
        // and the recorder then waits until the least answer has reached 0.73.
        double furthest = 0;
        forEachPauser([&](GenericPauserBase& pauser) { furthest = std::max(furthest, pauser.prepare()); });
        return furthest;
    }
    double pausingCapture(double pauseTime, bool flag) override
    {
        // Starts above any real time, so a handler without pausers does not hold the pause back.
        double least = 1e300;
        forEachPauser([&](GenericPauserBase& pauser) { least = std::min(least, pauser.pausing(pauseTime, flag)); });
        return least;
    }
    double pauseCapture(double pauseTime) override
    {
        forEachPauser(&GenericPauserBase::pause);
        // Keeps the time the recorder decided on, for the test to measure each track against.
        pausedAt = pauseTime;
        return pauseTime;
    }

    std::map<std::string, Track> tracks()
    {
        std::lock_guard lock(m_mutex);
        return m_tracks;
    }
    std::map<std::string, int> arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    size_t threadCount()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    // Waits until the condition holds over the arrivals so far.
    void waitFor(const std::function<bool(const std::map<std::string, int>&)>& condition)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return condition(m_arrivals); });
    }

    std::atomic<float> level{0};
    double pausedAt = 0;
    bool failScreen = false;
    std::vector<Buffer<SlideInfo>> slides;

private:
    // The one view of the pausers of every kind that the lifecycle needs.
    struct GenericPauserBase {
        std::function<void()> start;
        std::function<double()> prepare;
        std::function<double(double, bool)> pausing;
        std::function<void()> pause;
    };

    template <typename T>
    GenericPauserBase viewOf(GenericPauser<T>& pauser)
    {
        // The functions hold a reference to the pauser, not a copy. The pauser sits behind a
        // unique_ptr, so its address stays the same while the view is in use.
        return {[&pauser] { pauser.startCapture(); }, [&pauser] { return pauser.prepareForPausing(); },
                [&pauser](double time, bool flag) { return pauser.pausingCapture(time, flag); },
                [&pauser] { pauser.pauseCapture(); }};
    }

    // Each kind is to be added once: a second pauser of a kind would replace the first, whose view
    // in m_pausers still refers to it.
    void addPauser(const std::string& kind, double tolerance)
    {
        if (kind == "screen") {
            m_screenPauser = std::make_unique<GenericPauser<ScreenVideoEventInfo>>(*this, tolerance);
            m_pausers.push_back(viewOf(*m_screenPauser));
        } else if (kind == "camera") {
            m_cameraPauser = std::make_unique<GenericPauser<VideoEventInfo>>(*this, tolerance);
            m_pausers.push_back(viewOf(*m_cameraPauser));
        } else if (kind == "microphone") {
            m_microphonePauser = std::make_unique<GenericPauser<AudioEventInfo>>(*this, tolerance);
            m_pausers.push_back(viewOf(*m_microphonePauser));
        } else if (kind == "system") {
            m_systemPauser = std::make_unique<GenericPauser<AudioEventInfo>>(*this, tolerance);
            m_pausers.push_back(viewOf(*m_systemPauser));
        }
        // The pausers are set up without the lock because inputs are added before the first event;
        // the set is locked since arrived reads it on the input threads.
        std::lock_guard lock(m_mutex);
        m_added.insert(kind);
    }

    template <typename Operation>
    void forEachPauser(Operation operation)
    {
        for (GenericPauserBase& pauser : m_pausers)
            std::invoke(operation, pauser);
    }
    // Chosen over the template when a member such as start is passed, as a non-template wins an
    // equal match. It is needed because std::invoke on a pointer to a data member yields the
    // member without calling it.
    void forEachPauser(std::function<void()> GenericPauserBase::*operation)
    {
        for (GenericPauserBase& pauser : m_pausers)
            (pauser.*operation)();
    }

    void arrived(const std::string& kind)
    {
        std::lock_guard lock(m_mutex);
        // Checks the builder's promise that a handler knows its input before events come. A failed
        // expectation is reported, and the event is still counted.
        EXPECT_TRUE(m_added.contains(kind)) << kind << " event before its input was added";
        ++m_arrivals[kind];
        m_threads.insert(std::this_thread::get_id());
        // Wakes waitFor, which then tests its condition again over the new counts.
        m_changed.notify_all();
    }

    bool note(const std::string& kind, const uint8_t* bytes, size_t count, double seconds)
    {
        std::lock_guard lock(m_mutex);
        Track& track = m_tracks[kind];
        // Each byte is mixed in by xor and then multiplied, so the order of the bytes matters as
        // well as their values. The unsigned product wraps around by definition, and empty content
        // leaves the starting value.
        uint64_t digest = 1469598103934665603ull;
        for (size_t index = 0; index < count; ++index)
            digest = (digest ^ bytes[index]) * 1099511628211ull;
        track.digests.push_back(digest);
        track.seconds += seconds;
        ++track.events;
        return true;
    }

    // Guards the sets, maps and slides below and above, which several input threads write while
    // the test thread reads counts.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_added;
    std::map<std::string, int> m_arrivals;
    std::map<std::string, Track> m_tracks;
    std::set<std::thread::id> m_threads;
    std::unique_ptr<GenericPauser<ScreenVideoEventInfo>> m_screenPauser;
    std::unique_ptr<GenericPauser<VideoEventInfo>> m_cameraPauser;
    std::unique_ptr<GenericPauser<AudioEventInfo>> m_microphonePauser;
    std::unique_ptr<GenericPauser<AudioEventInfo>> m_systemPauser;
    std::vector<GenericPauserBase> m_pausers;
};

// Returns the same handler for every role, so a single object sees all the inputs. The creators
// for side data are not overridden here.
class RecordingFactory : public DefaultMetaDataCaptureHandlerFactory {
public:
    MonolithicHandler* createScreenCaptureHandler() override { return &handler; }
    AudioCaptureHandler* createSystemAudioCaptureHandler() override { return &handler; }
    VideoCaptureHandler* createCameraCaptureHandler(const CaptureOptions&) override { return &handler; }
    Handler<PresentationDataPoller, SlideInfo>* createPresentationDataHandler(const std::string&) override
    {
        return &handler;
    }

    RecordingHandler handler;
};

class StateLog : public Observer {
public:
    // Calling state() from the callback relies on the recorder having released its mutex before it
    // notifies.
    void observerUpdate(Recorder& recorder) override { states.push_back(recorder.state()); }
    std::vector<int> states;
};

// The microphone's id keeps its default, which must not be empty for the builder to add one. The
// camera runs at half the screen's rate, so their events last 1/15 s and 1/30 s, which the pause
// test uses in its bounds.
CaptureOptions everyInput()
{
    CaptureOptions options;
    options.captureRect = FloatRect{{0, 0}, {64, 48}};
    options.frameRate = 30;
    options.audioMode = CaptureOptions::MicrophoneAndSystemAudio;
    options.systemAudio = true;
    options.cameraUniqueID = "synthetic-camera";
    options.cameraWidth = 32;
    options.cameraHeight = 24;
    options.cameraFrameRate = 15;
    return options;
}

std::shared_ptr<SourceProvider> unpacedSources(int slideCount = 0)
{
    SyntheticSourceProvider::Options options;
    // Without pacing, the sources do not hold events back to real time, so tests that wait for
    // counts finish quickly.
    options.paced = false;
    options.slideCount = slideCount;
    return std::make_shared<SyntheticSourceProvider>(options);
}

struct Session {
    explicit Session(const CaptureOptions& options, std::shared_ptr<SourceProvider> sources = unpacedSources(),
                     bool failScreen = false)
        : recorder(std::move(sources))
        , factory(std::make_shared<RecordingFactory>())
    {
        // Set before the inputs are built and started, so no input thread can read it while it
        // changes.
        factory->handler.failScreen = failScreen;
        RecorderBuilder::build(recorder, options, factory);
        // Attached before the preparation, so that a failed one is logged. A successful one keeps
        // the state at Idle and logs nothing.
        recorder.attachObserver(&log);
        recorder.prepareRecording();
    }

    RecordingHandler& handler() { return factory->handler; }
    // The counts run from the start of the session and are not reset by a pause, so a later wait
    // needs a higher number to mean new events.
    void waitForEvents(int count)
    {
        handler().waitFor([&](const std::map<std::string, int>& arrivals) {
            // Slides are left out, as most sessions ask for none. The map is const here, so find
            // is used in place of operator[].
            for (const char* kind : {"screen", "camera", "microphone", "system"}) {
                const auto found = arrivals.find(kind);
                if (found == arrivals.end() || found->second < count)
                    return false;
            }
            return true;
        });
    }

    Recorder recorder;
    std::shared_ptr<RecordingFactory> factory;
    StateLog log;
};

} // namespace

TEST(Recorder, EveryInputDeliversOnItsOwnThreadAfterItWasAdded)
{
    Session session(everyInput(), unpacedSources(3));
    session.recorder.startRecording();
    session.waitForEvents(20);
    // Slides are waited for separately, since waitForEvents does not look at them.
    session.handler().waitFor([](const auto& arrivals) { return arrivals.contains("slides") && arrivals.at("slides") == 3; });
    session.recorder.stopRecording();

    EXPECT_EQ(session.log.states, (std::vector<int>{Recorder::Recording, Recorder::Stopped}));
    // Five inputs are wired: screen, microphone, system audio, camera and slides. Fewer thread ids
    // would mean that two of them share a thread.
    EXPECT_GE(session.handler().threadCount(), 5u);
    EXPECT_NEAR(session.handler().level.load(), 0.5, 0.01) << "the microphone's peak reaches the level container";
    ASSERT_EQ(session.handler().slides.size(), 3u);
    EXPECT_EQ(session.handler().slides[2].info.title, "Slide title 3");
    EXPECT_DOUBLE_EQ(session.handler().slides[2].timeInSeconds, 4.0);
}

TEST(Recorder, SyntheticContentIsTheSameOnEveryRun)
{
    std::vector<std::map<std::string, RecordingHandler::Track>> runs;
    for (int run = 0; run < 2; ++run) {
        Session session(everyInput());
        session.recorder.startRecording();
        session.waitForEvents(10);
        session.recorder.stopRecording();
        runs.push_back(session.handler().tracks());
    }
    for (const char* kind : {"screen", "camera", "microphone", "system"}) {
        const auto& first = runs[0][kind].digests;
        const auto& second = runs[1][kind].digests;
        // The runs stop at different points, so only the part both have is compared: with 14 and
        // 11 events, the first 11. The length check keeps a short run from passing on too little.
        const size_t common = std::min(first.size(), second.size());
        ASSERT_GE(common, 10u) << kind;
        EXPECT_TRUE(std::equal(first.begin(), first.begin() + common, second.begin())) << kind;
        // Guards against a source that repeats one event, which would also be equal on both runs.
        EXPECT_NE(first[0], first[1]) << kind << " content moves on";
    }
}

TEST(Recorder, EveryTrackStopsAtTheSamePauseTime)
{
    Session session(everyInput());
    session.recorder.startRecording();
    for (int round = 1; round <= 3; ++round) {
        // Arrivals add up over the rounds, so the waits are for 20, 40 and then 60 events of each
        // kind.
        session.waitForEvents(20 * round);
        session.recorder.pauseRecording();
        ASSERT_EQ(session.recorder.state(), Recorder::Paused);
        const double pauseTime = session.handler().pausedAt;
        // Taken after pauseRecording has returned; the same counts after the sleep show that the
        // gate holds the sources.
        const auto arrivals = session.handler().arrivals();
        for (const auto& [kind, track] : session.handler().tracks()) {
            // An input may overshoot the pause time by less than one of its events.
            const double longestEvent = kind == "camera" ? 1.0 / 15 : kind == "screen" ? 1.0 / 30 : 441.0 / 44100;
            // Track seconds add up over all the rounds, as the pause time does. For a pause at
            // 1.000 s every track must have at least 0.967 s, while the camera may reach 1.067 s,
            // the screen 1.033 s and audio 1.010 s. The 1e-9 absorbs rounding in the sums.
            EXPECT_GE(track.seconds, pauseTime - 1.0 / 30) << kind << " in round " << round;
            EXPECT_LE(track.seconds, pauseTime + longestEvent + 1e-9) << kind << " in round " << round;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // unpaced sources would deliver plenty
        EXPECT_EQ(session.handler().arrivals(), arrivals) << "nothing is delivered while paused";
        session.recorder.unpauseRecording();
    }
    session.recorder.stopRecording();
}

TEST(Recorder, AHandlerThatFailsStopsOnlyItsInput)
{
    Session session(everyInput(), unpacedSources(), true);
    session.recorder.startRecording();
    // A hundred microphone events show that the other inputs carry on after the screen's handler
    // has thrown.
    session.handler().waitFor([](const auto& arrivals) {
        return arrivals.contains("microphone") && arrivals.at("microphone") >= 100;
    });
    session.recorder.stopRecording();
    // The one arrival is the event that threw; the screen delivers nothing after it.
    EXPECT_EQ(session.handler().arrivals()["screen"], 1);
    EXPECT_EQ(session.recorder.state(), Recorder::Stopped);
    // Stopped inputs have not failed; the one whose handler could not write has.
    ASSERT_EQ(session.recorder.failedInputs().size(), 1u);
    EXPECT_NE(dynamic_cast<const ScreenInput*>(session.recorder.failedInputs().front()), nullptr);
    // Camera, microphone and system audio last as long as the recording and have not failed, so
    // one failure is not enough.
    EXPECT_FALSE(session.recorder.everyInputFailed());
}

// Every input is tried, so that each device that is not there is known.
TEST(Recorder, AnUnknownMicrophoneOrCameraFailsThePreparation)
{
    CaptureOptions options = everyInput();
    options.microphoneUniqueID = "no-such-microphone";
    options.cameraUniqueID = "no-such-camera";
    Session session(options);
    EXPECT_EQ(session.recorder.state(), Recorder::PreparationFailed);
    const std::vector<const CaptureInput*> failed = session.recorder.failedInputs();
    // The microphone comes first because the builder adds it before the camera. Screen and system
    // audio are absent, since their own preparation succeeded.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_NE(dynamic_cast<const AudioInput*>(failed[0]), nullptr);
    EXPECT_NE(dynamic_cast<const AVFCameraInput*>(failed[1]), nullptr);
    EXPECT_EQ(session.log.states, std::vector<int>{Recorder::PreparationFailed});
    // Starting acts only from Idle, so after a failed preparation the call returns without
    // touching handlers or inputs.
    session.recorder.startRecording();
    EXPECT_FALSE(session.recorder.isRecording());
}

TEST(Recorder, ElapsedTimeLeavesPausesOut)
{
    // Uses the provider's default options in place of the unpaced ones.
    Session session(everyInput(), std::make_shared<SyntheticSourceProvider>());
    EXPECT_EQ(session.recorder.elapsed(), 0);
    session.recorder.startRecording();
    session.waitForEvents(2);
    session.recorder.pauseRecording();
    const double atPause = session.recorder.elapsed();
    EXPECT_GT(atPause, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the clock must stand still meanwhile
    // Exact equality holds because a paused recorder returns the stored total without reading the
    // clock.
    EXPECT_EQ(session.recorder.elapsed(), atPause);
    session.recorder.unpauseRecording();
    session.recorder.stopRecording();
    // The stretch after resuming may be very short, so the total is only required not to shrink.
    EXPECT_GE(session.recorder.elapsed(), atPause);
}
