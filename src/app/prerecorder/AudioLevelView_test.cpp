#include "AudioDeviceGain.h"
#include "AudioDeviceHelper.h"
#include "AudioLevelMonitor.h"
#include "AudioLevelViewController.h"
#include "DeviceSourceProvider.h"
#include "LevelIndicator.h"
#include "ModelHelper.h"
#include "PreRecorderApplication.h"
#include "PulseAudioConnection.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "StallProbe.h"

#include <QAbstractButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <numeric>
#include <thread>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

class AudioLevelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
            GTEST_SKIP() << "PulseAudio is not installed";
        preRecorderApplication();
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
        ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID({});
        ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(true);
    }

    void startServer(bool withMicrophone)
    {
        m_pulse = std::make_unique<PulseServer>(m_folder.path().toStdString(), withMicrophone);
        ASSERT_TRUE(m_pulse->isRunning());
    }

    // What the server itself holds, once the volumes sent before have reached it; asked on a
    // thread of its own, as the GUI thread never waits for the server.
    static double sourceVolume(const std::string& name)
    {
        QVXCapture::PulseAudioConnection::shared().sync(std::chrono::seconds(10));
        const auto source =
            std::async(std::launch::async, [&] { return QVXCapture::PulseAudioDevices().source(name); }).get();
        return source ? source->volume : -1;
    }

    // Speech as a microphone in a room hears it, the pauses cut short and a faint noise under
    // it so that no reading is digital silence, kept by the server as the sample "speech": the
    // server plays it into the microphone itself, so a busy machine cannot starve the stream.
    void storeSpeech(int seconds) const
    {
        const std::string made = m_folder.filePath(QStringLiteral("speech.wav")).toStdString();
        ASSERT_EQ(ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-stream_loop", "-1", "-i",
                                     TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", "-f", "lavfi", "-i",
                                     "anoisesrc=color=pink:amplitude=0.003:sample_rate=44100", "-filter_complex",
                                     "[0]silenceremove=stop_periods=-1:stop_duration=0.05:stop_threshold=-50dB[s];"
                                     "[s][1]amix=inputs=2:duration=first:normalize=0",
                                     "-t", std::to_string(seconds), made}),
                  0);
        ASSERT_EQ(m_pulse->control({"upload-sample", made, "speech"}), 0);
    }

    void speak() const { ASSERT_EQ(m_pulse->control({"play-sample", "speech", PulseServer::microphoneSink}), 0); }

    // The meter's last 30 readings (3 s), once speech has filled them from its first reading above
    // the noise on.
    static std::vector<float> readings(AudioLevelViewController& view)
    {
        const auto& samples = view.autoGainControl().samples();
        processEventsUntil([&] { return !samples.empty() && samples.back() > 0; });
        processEventsUntil([] { return false; }, 3300);
        return {samples.begin(), samples.end()};
    }

    static double mean(const std::vector<float>& values)
    {
        return std::accumulate(values.begin(), values.end(), 0.0) / double(std::max<std::size_t>(values.size(), 1));
    }

    static double median(std::vector<float> values)
    {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }

    void setVolume(double fraction) const
    {
        ASSERT_EQ(m_pulse->control({"set-source-volume", PulseServer::microphone,
                                    std::to_string(int(std::lround(fraction * 65536)))}),
                  0);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<PulseServer> m_pulse;
};

// Slow work begun on the GUI thread ends the run while one lives, as in the road tests.
class ArmedSlowWorkMarkers {
public:
    ArmedSlowWorkMarkers()
        : m_wereArmed(std::getenv(s_variable) != nullptr)
    {
        setenv(s_variable, "abort", 1);
    }
    ~ArmedSlowWorkMarkers()
    {
        if (!m_wereArmed)
            unsetenv(s_variable);
    }

private:
    static constexpr const char* s_variable = "TAVRIN_SLOW_WORK_ON_GUI_THREAD";
    bool m_wereArmed;
};

} // namespace

TEST_F(AudioLevelViewTest, ALevelInDecibelsIsShownOnTheIndicatorsScaleUnclamped)
{
    startServer(true);
    AudioLevelViewController view;
    struct Case {
        float decibels;
        double level;
    } cases[] = {{-36, 0}, {0, 100}, {-18, 50}, {-54, -50}, {6, 116.6667}};
    for (const Case& c : cases) {
        view.powerLevelChangedTo(c.decibels);
        EXPECT_NEAR(view.levelIndicator()->doubleValue(), c.level, 0.001) << c.decibels;
        EXPECT_NEAR(view.autoGainControl().samples().back(), c.level, 0.001) << c.decibels;
    }
}

TEST_F(AudioLevelViewTest, TheSliderSetsTheMicrophonesVolumeAtOnceUnlessAutomaticGainRuns)
{
    startServer(true);
    AudioLevelViewController view;
    EXPECT_TRUE(view.autoGainControl().isRunning());
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
    EXPECT_EQ(view.autoEnabledImage(), "AutoAudioOn");
    view.autoEnabledButton()->click();
    EXPECT_FALSE(view.autoGainControl().isRunning());
    EXPECT_TRUE(view.volumeSlider()->isEnabled());
    EXPECT_FALSE(ModelHelper::sharedHelper().recordingSettings()->isAutoGainEnabled());

    view.volumeSlider()->setValue(400);
    EXPECT_NEAR(sourceVolume(PulseServer::microphone), 0.4, 0.01);

    // A step of automatic gain moves the device and the slider with it.
    view.automaticGainControl(view.autoGainControl(), 0.025f);
    EXPECT_NEAR(sourceVolume(PulseServer::microphone), 0.425, 0.01);
    EXPECT_EQ(view.volumeSlider()->value(), 425);

    view.autoEnabledButton()->click();
    view.autoEnabledButtonPressed();
    EXPECT_TRUE(view.autoGainControl().isRunning());
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
}

TEST_F(AudioLevelViewTest, AMicrophoneThatAppearsLaterBringsTheControlsToLife)
{
    startServer(false);
    AudioLevelViewController view;
    EXPECT_FALSE(view.volumeSlider()->isEnabled());
    EXPECT_FALSE(view.autoEnabledButton()->isEnabled());
    EXPECT_FALSE(view.levelIndicator()->isEnabled());
    EXPECT_FALSE(view.autoGainControl().isRunning());
    EXPECT_EQ(view.levelMonitor(), nullptr);

    ASSERT_EQ(m_pulse->control({"load-module", "module-remap-source", "master=speakers.monitor",
                                "source_name=late_mic", "source_properties=device.description=Late"}),
              0);
    ASSERT_EQ(m_pulse->control({"set-default-source", "late_mic"}), 0);
    view.microphoneChangeManager().checkDevices();
    EXPECT_TRUE(view.autoEnabledButton()->isEnabled());
    EXPECT_TRUE(view.levelIndicator()->isEnabled());
    EXPECT_TRUE(view.autoGainControl().isRunning());
    ASSERT_NE(view.levelMonitor(), nullptr);
    EXPECT_EQ(view.levelMonitor()->audioID(), "late_mic");
}

// Turning the microphone down by a number of decibels lowers the readings by 100/36 of that
// number: the scale spans 36 dB. The software volume of the sound server is cubic.
TEST_F(AudioLevelViewTest, SpeechMovesTheMeterOnTheDecibelScale)
{
    startServer(true);
    storeSpeech(4);
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(false);
    AudioLevelViewController view;
    std::vector<double> medians;
    for (const double volume : {1.0, 0.6}) {
        setVolume(volume);
        speak();
        const std::vector<float> heard = readings(view);
        const auto [low, high] = std::minmax_element(heard.begin(), heard.end());
        EXPECT_GT(*high - *low, 15) << "the meter follows the speech at volume " << volume;
        EXPECT_LE(*high, 100) << "nothing above full scale";
        medians.push_back(median(heard));
        processEventsUntil([] { return false; }, 1000);
    }
    EXPECT_GT(medians[0], 30);
    EXPECT_NEAR(medians[0] - medians[1], -60 * std::log10(0.6) * 100 / 36, 6) << medians[0] << " " << medians[1];
}

// A microphone turned down until speech fills only 20-30 % of the scale is raised in steps of
// 0.025 of its volume.
TEST_F(AudioLevelViewTest, AutomaticGainRaisesAQuietMicrophoneInSmallSteps)
{
    startServer(true);
    storeSpeech(20);
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(false);
    AudioLevelViewController view;
    setVolume(1);
    speak();
    const double loud = mean(readings(view));
    const double quiet = std::round(std::pow(10, (25 - loud) * 36 / 100 / 60) * 1000) / 1000;
    setVolume(quiet);
    processEventsUntil([] { return false; }, 3300);
    const double turnedDown = mean({view.autoGainControl().samples().begin(), view.autoGainControl().samples().end()});
    ASSERT_GT(turnedDown, 20) << loud;
    ASSERT_LT(turnedDown, 30) << loud;
    const double before = sourceVolume(PulseServer::microphone);
    view.autoEnabledButton()->click();
    ASSERT_TRUE(view.autoGainControl().isRunning());
    std::vector<double> seen;
    processEventsUntil([&] {
        seen.push_back(sourceVolume(PulseServer::microphone));
        return seen.back() > before + 0.06;
    });
    EXPECT_GT(seen.back(), before + 0.06);
    for (const double volume : seen) {
        const double steps = (volume - before) / 0.025;
        EXPECT_NEAR(steps, std::round(steps), 0.1) << volume;
        EXPECT_GE(steps, -0.1) << volume;
    }
}

TEST_F(AudioLevelViewTest, AutomaticGainNeverTakesTheVolumePastEitherEnd)
{
    startServer(true);
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(false);
    AudioLevelViewController view;
    struct Case {
        double volume;
        float step;
        double after;
    } cases[] = {{0.99, 0.025f, 1.0}, {1.0, 0.05f, 1.0}, {0.01, -0.05f, 0.0}, {0.5, -0.025f, 0.475}};
    for (const Case& c : cases) {
        setVolume(c.volume);
        view.update();
        view.automaticGainControl(view.autoGainControl(), c.step);
        EXPECT_NEAR(sourceVolume(PulseServer::microphone), c.after, 0.001) << c.volume << " " << c.step;
        EXPECT_EQ(view.volumeSlider()->value(), std::lround(c.after * 1000)) << c.volume << " " << c.step;
    }
}

// Removing the microphone being measured moves the meter and the slider to the one that is
// current then; removing another changes nothing the presenter sees.
TEST_F(AudioLevelViewTest, RemovingTheMeasuredMicrophoneMovesTheMeterToTheDefaultOne)
{
    startServer(true);
    ASSERT_EQ(m_pulse->control({"load-module", "module-virtual-source", "source_name=second_mic",
                                "master=speakers.monitor"}),
              0);
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QStringLiteral("second_mic"));
    AudioLevelViewController view;
    ASSERT_NE(view.levelMonitor(), nullptr);
    EXPECT_EQ(view.levelMonitor()->audioID(), "second_mic");
    setVolume(0.3);
    ASSERT_EQ(m_pulse->control({"unload-module", "module-virtual-source"}), 0);
    view.microphoneChangeManager().checkDevices();
    ASSERT_NE(view.levelMonitor(), nullptr);
    EXPECT_EQ(view.levelMonitor()->audioID(), PulseServer::microphone);
    EXPECT_EQ(view.volumeSlider()->value(), 300) << "the slider shows the new microphone's volume";
    EXPECT_TRUE(view.autoEnabledButton()->isEnabled());
}

// A sound server that stops answering for a while holds nothing on the GUI thread: automatic
// gain's steps go on (a PulseAudio call that could wait, begun there, would end the run: the
// markers are armed), and the server has caught up with them within a second of answering again.
TEST_F(AudioLevelViewTest, AStoppedSoundServerNeverHoldsTheWindowAndGainCatchesUpOnceItAnswers)
{
    constexpr std::chrono::milliseconds s_stopped{1500};
    startServer(true);
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(false);
    setVolume(0.2);
    AudioLevelViewController view;
    const ArmedSlowWorkMarkers armed;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] { view.automaticGainControl(view.autoGainControl(), 0.025f); });
    steps.start(AutomaticGainControl::intervalMilliseconds);
    StallProbe probe;
    probe.start();
    processEventsUntil([] { return false; }, 500);

    m_pulse->signal(SIGSTOP);
    const int before = view.volumeSlider()->value();
    processEventsUntil([] { return false; }, int(s_stopped.count()));
    const int shown = view.volumeSlider()->value();
    m_pulse->signal(SIGCONT);
    const auto resumed = std::chrono::steady_clock::now();
    probe.stop();
    steps.stop();
    std::printf("Longest GUI-thread stall with a stopped sound server: %lld ms (%s)\n",
                static_cast<long long>(probe.longestStall().count()), qPrintable(probe.longestStallCause()));
    EXPECT_GT(shown, before) << "the steps went on while the server was stopped";
    // Waiting for the server would have held the thread for the whole stop.
    EXPECT_LT(probe.longestStall(), s_stopped);

    auto caughtUp = std::async(std::launch::async, [&] {
        while (std::chrono::steady_clock::now() - resumed < std::chrono::seconds(5)) {
            const auto held = QVXCapture::PulseAudioDevices().source(PulseServer::microphone);
            if (held && held->volume > shown / 1000.0 - 0.001)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::chrono::steady_clock::now() - resumed;
    });
    processEventsUntil([&] { return caughtUp.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_LT(caughtUp.get(), std::chrono::seconds(1));
    EXPECT_NEAR(sourceVolume(PulseServer::microphone), shown / 1000.0, 0.001);
}

// While the server is away (killed, not yet respawned) the chosen microphone is neither
// connected nor gone: nothing falls back to the default one. The connection returns by itself
// with the server, and the chosen microphone's volume is set again.
TEST_F(AudioLevelViewTest, AServerThatDiesAndReturnsKeepsTheChosenMicrophone)
{
    startServer(true);
    const auto addSecondMicrophone = [this] {
        ASSERT_EQ(m_pulse->control({"load-module", "module-virtual-source", "source_name=second_mic",
                                    "master=speakers.monitor"}),
                  0);
    };
    addSecondMicrophone();
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QStringLiteral("second_mic"));
    ModelHelper::sharedHelper().recordingSettings()->setIsAutoGainEnabled(false);
    AudioLevelViewController view;
    ASSERT_NE(view.levelMonitor(), nullptr);
    ASSERT_EQ(view.levelMonitor()->audioID(), "second_mic");

    m_pulse->kill();
    ASSERT_TRUE(processEventsUntil([] { return !QVXCapture::PulseAudioConnection::shared().isKnown(); }));
    view.microphoneChangeManager().checkDevices();
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), "second_mic");
    EXPECT_TRUE(AudioDeviceGain("second_mic").isDeviceConnected());
    EXPECT_EQ(view.levelMonitor()->audioID(), "second_mic");

    ASSERT_TRUE(m_pulse->start()) << "the connection did not come back with the server";
    addSecondMicrophone();
    view.microphoneChangeManager().checkDevices();
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), "second_mic");
    EXPECT_EQ(view.levelMonitor()->audioID(), "second_mic");
    view.volumeSlider()->setValue(300);
    EXPECT_NEAR(sourceVolume("second_mic"), 0.3, 0.01);
}
