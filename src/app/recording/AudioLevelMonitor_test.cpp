/*
 * Checks the level meters first against synthetic sources and then against a private PulseAudio
 * server. The synthetic tests put a provider of their own behind SourceProvider, so the expected
 * levels can be calculated. The PulseAudio tests play speech into virtual microphones, remove them
 * or kill the server, and compare the readings before and after. Readings collects what a meter
 * reports, and runEvents() gives the meter's timer the event loop it needs. The default provider
 * and the recording settings are shared by the whole process, so the tests that change them set
 * them back.
 */
#include "AudioLevelMonitor.h"
#include "SystemAudioLevelMonitor.h"

#include "ChildProcess.h"
#include "DeviceSourceProvider.h"
#include "LoggedWarnings.h"
#include "LostAudioMonitor.h"
#include "ModelHelper.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "SyntheticSourceProvider.h"
#include "SyntheticToneSource.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace QVXCapture;
using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

void ensureApplication()
{
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "recording_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A tone that stops after a fifth of a second, as an unplugged microphone does.
class UnpluggedSource : public CaptureSource<AudioChunk> {
public:
    explicit UnpluggedSource(const media::AudioStreamDescription& format)
        : m_tone(format, 440, 441, true, std::make_shared<SyntheticClock>())
    {
    }
    bool open() override { return m_tone.open(); }
    // Chunks of 441 frames at 44100 Hz last 10 ms, so 20 of them make the fifth of a second. The
    // 21st read returns false without asking the tone.
    bool read(AudioChunk& chunk) override { return ++m_chunks <= 20 && m_tone.read(chunk); }
    void interrupt() override { m_tone.interrupt(); }

private:
    SyntheticToneSource m_tone;
    int m_chunks = 0;
};

// The synthetic microphone, an unplugged one, and a record of what the meters asked for.
class MeteredProvider : public SyntheticSourceProvider {
public:
    std::unique_ptr<CaptureSource<AudioChunk>> createMicrophoneSource(
        const std::string& uniqueID, const media::AudioStreamDescription& format) override
    {
        // Noted before the source is made, so a name that yields no source is on record too.
        requested.push_back(uniqueID);
        if (uniqueID == "unplugged")
            return std::make_unique<UnpluggedSource>(format);
        return SyntheticSourceProvider::createMicrophoneSource(uniqueID, format);
    }
    std::vector<std::string> requested;
};

// Serves both kinds of meter, so the tests can read microphone and system audio levels from one
// list.
struct Readings : AudioLevelMonitorDelegate, SystemAudioLevelMonitorDelegate {
    void powerLevelChangedTo(float powerLevel) override { levels.push_back(powerLevel); }
    void systemAudioLevelChangedTo(double level) override { levels.push_back(static_cast<float>(level)); }
    std::vector<float> levels;
};

// Sleeping would not do: the meters' timers fire only while events are processed. The wait may run
// slightly over the time asked for.
void runEvents(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class AudioLevelMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        SourceProvider::setDefaultProvider(m_provider);
    }
    void TearDown() override { SourceProvider::setDefaultProvider(nullptr); }

    std::vector<float> meter(const QString& audioID, int milliseconds)
    {
        AudioLevelMonitor monitor(audioID);
        Readings readings;
        monitor.setDelegate(&readings);
        monitor.startMonitoring();
        // The second start must change nothing; if it opened the microphone again, the provider
        // would have two requests on record.
        monitor.startMonitoring();
        runEvents(milliseconds);
        monitor.stopMonitoring();
        return readings.levels;
    }

    // Held by the fixture as well as by SourceProvider, so a test can look at the requests after
    // metering.
    std::shared_ptr<MeteredProvider> m_provider = std::make_shared<MeteredProvider>();
};

} // namespace

TEST_F(AudioLevelMonitorTest, ToneReadsAsItsRmsLevelTenTimesASecond)
{
    const auto levels = meter("synthetic-microphone", 1000);
    EXPECT_EQ(m_provider->requested, std::vector<std::string>{"synthetic-microphone"});
    // One second at 100 ms gives about ten readings. The lower bound allows for a slow machine,
    // the upper one for a single extra tick.
    ASSERT_GE(levels.size(), 5u);
    EXPECT_LE(levels.size(), 11u);
    // A sine at half of full scale: 20 log10(0.5 / sqrt 2), measured over chunks of part cycles.
    EXPECT_NEAR(levels.back(), -9.03f, 0.2f);
}

TEST_F(AudioLevelMonitorTest, NoMicrophoneNeverReportsNorOpensTheDefaultSource)
{
    EXPECT_TRUE(meter("", 400).empty());
    EXPECT_TRUE(meter("no-such-microphone", 400).empty());
    // Just one request: the empty identifier is turned away before the provider is asked, while
    // the unknown name reaches it and gets no source.
    EXPECT_EQ(m_provider->requested, std::vector<std::string>{"no-such-microphone"});
}

TEST_F(AudioLevelMonitorTest, UnpluggedMicrophoneReadsAsNoChannel)
{
    // Runs far past the 0.2 seconds of tone, so the last reading is taken after the source has
    // ended.
    const auto levels = meter("unplugged", 1500);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), -1000000.0f);
}

TEST(AudioLevelFloorTest, SilenceAndNonNumbersReadAsAFiniteFloor)
{
    EXPECT_EQ(AudioLevelMonitor::finiteLevel(-INFINITY), -160.0);
    EXPECT_EQ(AudioLevelMonitor::finiteLevel(NAN), -160.0);
    EXPECT_EQ(AudioLevelMonitor::finiteLevel(-200), -160.0);
    EXPECT_EQ(AudioLevelMonitor::finiteLevel(-9.5), -9.5);
}

TEST_F(AudioLevelMonitorTest, SystemAudioToneReadsOnTheFiftyDecibelScale)
{
    SystemAudioLevelMonitor meter;
    Readings readings;
    meter.setDelegate(&readings);
    meter.updateAudioMonitor(); // before any sound: the floor, not minus infinity
    meter.systemAudioMonitor().startRunning();
    // The test starts the monitor and its timer itself, after the one reading it took by hand
    // above.
    meter.timer().start();
    runEvents(600);
    meter.timer().stop();
    meter.systemAudioMonitor().stopRunning();
    ASSERT_GE(readings.levels.size(), 3u);
    // The floor lands at -110 / 50 = -2.2 on this scale, below zero.
    EXPECT_FLOAT_EQ(readings.levels.front(), (-160.0f + 50) / 50);
    // The tone lands at 40.97 / 50 = 0.819. The tolerance of 0.004 is 0.2 decibels, the same as in
    // the microphone test.
    EXPECT_NEAR(readings.levels.back(), (-9.03f + 50) / 50, 0.004f);
}

// The application's own microphone path: PulseAudio's virtual_mic, fed with speech.
class AudioLevelMonitorPulseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("pulseaudio"))
            GTEST_SKIP() << "pulseaudio is not installed";
        ensureApplication();
        m_server = std::make_unique<PulseServer>(m_folder.path().toStdString());
        ASSERT_TRUE(m_server->isRunning());
        SourceProvider::setDefaultProvider(std::make_shared<DeviceSourceProvider>());
    }
    // Runs after a skipped SetUp() as well, so it must not rely on the server being there.
    void TearDown() override { SourceProvider::setDefaultProvider(nullptr); }

    // Declared before the server, so it is destroyed after it: the server never loses its folder
    // while it runs.
    QTemporaryDir m_folder;
    std::unique_ptr<PulseServer> m_server;
};

TEST_F(AudioLevelMonitorPulseTest, ReadingsFollowSpeechIntoTheMicrophone)
{
    AudioLevelMonitor monitor(PulseServer::microphone);
    Readings readings;
    monitor.setDelegate(&readings);
    monitor.startMonitoring();
    runEvents(800);
    // Takes the readings so far and leaves the list empty, so each phase is judged on its own
    // levels.
    const std::vector<float> before = std::exchange(readings.levels, {});
    auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    runEvents(3000);
    const std::vector<float> speaking = std::exchange(readings.levels, {});
    speech.reset();
    runEvents(800);
    // The readings of the last 800 ms may still hold the end of the speech, so they are thrown
    // away before silence is measured again.
    readings.levels.clear();
    runEvents(600);
    monitor.stopMonitoring();

    ASSERT_GE(before.size(), 4u);
    // Three seconds would give about thirty readings; half of them are enough on a busy machine.
    ASSERT_GE(speaking.size(), 15u);
    ASSERT_GE(readings.levels.size(), 3u);
    EXPECT_LE(*std::max_element(before.begin(), before.end()), -70.0f);
    // Speech rises well above silence and falls back between words.
    const auto [quietest, loudest] = std::minmax_element(speaking.begin(), speaking.end());
    EXPECT_GE(*loudest, -40.0f);
    EXPECT_LE(*loudest, 0.0f);
    // A meter stuck at one loud level would pass the two checks above, but not this one.
    EXPECT_GE(*loudest - *quietest, 10.0f);
    EXPECT_LE(*std::max_element(readings.levels.begin(), readings.levels.end()), -70.0f);
}

TEST_F(AudioLevelMonitorPulseTest, MicrophoneThatVanishesReadsAsNoChannel)
{
    AudioLevelMonitor monitor(PulseServer::microphone);
    Readings readings;
    monitor.setDelegate(&readings);
    monitor.startMonitoring();
    runEvents(400);
    ASSERT_FALSE(readings.levels.empty());
    // Shows that the microphone was measured at first; otherwise the final check would also pass
    // for a meter that never had a channel.
    EXPECT_NE(readings.levels.back(), AudioLevelMonitor::noChannelLevel);
    ASSERT_EQ(m_server->control({"unload-module", "module-remap-source"}), 0);
    runEvents(1500);
    monitor.stopMonitoring();
    EXPECT_EQ(readings.levels.back(), AudioLevelMonitor::noChannelLevel);
}

// The sound server crashes and is respawned a second later: the meter hears the microphone
// again, as the recording does.
TEST_F(AudioLevelMonitorPulseTest, MicrophoneIsHeardAgainAfterTheServerIsRespawned)
{
    AudioLevelMonitor monitor(PulseServer::microphone);
    Readings readings;
    monitor.setDelegate(&readings);
    monitor.startMonitoring();
    runEvents(400);
    m_server->kill();
    runEvents(1000);
    ASSERT_TRUE(m_server->start());
    auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    // Drops what was read before and during the outage, so the loudest level below can only come
    // from the new server.
    readings.levels.clear();
    runEvents(3000);
    monitor.stopMonitoring();
    ASSERT_FALSE(readings.levels.empty());
    EXPECT_GE(*std::max_element(readings.levels.begin(), readings.levels.end()), -40.0f);
}

// Two microphones, the speech on the default one: the lost-audio monitor measures the one the
// recording records, the chosen one while it is there (silent here), else the default.
TEST_F(AudioLevelMonitorPulseTest, LostAudioMonitorMeasuresTheRecordedMicrophone)
{
    // Nothing is played into this sink, so the microphone made from its monitor stays silent.
    m_server->control({"load-module", "module-null-sink", "sink_name=quiet_feed"});
    m_server->control({"load-module", "module-remap-source", "source_name=quiet_mic", "master=quiet_feed.monitor"});
    auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    struct Case {
        const char* chosen;
        const char* measured;
        bool hearsSpeech;
    };
    // The second name belongs to no source, so the choice falls through to the default microphone,
    // which carries the speech.
    for (const Case& c :
         {Case{"quiet_mic", "quiet_mic", false}, Case{"unplugged_mic", PulseServer::microphone, true}}) {
        ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(c.chosen);
        LostAudioMonitor lostAudio;
        EXPECT_EQ(lostAudio.currentAudioMonitor().audioID(), c.measured);
        Readings readings;
        lostAudio.currentAudioMonitor().setDelegate(&readings);
        lostAudio.currentAudioMonitor().startMonitoring();
        const auto heard = [&] {
            return !readings.levels.empty() &&
                   *std::max_element(readings.levels.begin(), readings.levels.end()) > -40.0f;
        };
        // Two seconds of silence tell a quiet microphone; speech may take longer to reach a
        // meter that connects on a busy machine.
        runEvents(2000);
        // Adds up to 40 * 200 ms = 8 seconds, only in the case that expects speech, and ends as
        // soon as it is heard.
        for (int wait = 0; c.hearsSpeech && !heard() && wait < 40; ++wait)
            runEvents(200);
        lostAudio.currentAudioMonitor().stopMonitoring();
        ASSERT_FALSE(readings.levels.empty()) << c.chosen;
        EXPECT_EQ(heard(), c.hearsSpeech) << c.chosen;
    }
    // The settings outlive this test; an empty choice lets later ones start from the default
    // microphone.
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QString());
}

// The recorded microphone is unplugged and the recording goes on with the default one: the
// lost-audio monitor follows it there, rather than counting the lost one as silence.
TEST_F(AudioLevelMonitorPulseTest, LostAudioMonitorFollowsTheRecordingToTheNextMicrophone)
{
    m_server->control({"load-module", "module-null-sink", "sink_name=spare_feed"});
    // Made with a different module from the recorded microphone's, because unloading
    // module-remap-source by name below would take away every source made with it.
    m_server->control({"load-module", "module-virtual-source", "source_name=spare_mic", "master=spare_feed.monitor"});
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(PulseServer::microphone);
    LostAudioMonitor lostAudio;
    // The monitor is the delegate of its own meter, so the readings that tell of the loss reach
    // the object under test.
    lostAudio.currentAudioMonitor().setDelegate(&lostAudio);
    lostAudio.currentAudioMonitor().startMonitoring();
    runEvents(300);
    ASSERT_EQ(m_server->control({"unload-module", "module-remap-source"}), 0);
    // Names the spare as the default, since that is where a lost choice falls back to.
    m_server->control({"set-default-source", "spare_mic"});
    runEvents(1500);
    // The meter is asked for anew each time: a meter's identifier is constant, so following the
    // recording means that another meter has taken its place.
    EXPECT_EQ(lostAudio.currentAudioMonitor().audioID(), "spare_mic");
    EXPECT_TRUE(lostAudio.currentAudioMonitor().isMonitoring());
    EXPECT_FALSE(lostAudio.currentAudioMonitor().hasLostItsMicrophone());
    lostAudio.currentAudioMonitor().stopMonitoring();
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QString());
}

TEST(AudioLevelMonitorWithoutPulseTest, NoSoundServerIsSaidAndTheMeterNeverReports)
{
    ensureApplication();
    // Kept to be put back at the end, as the environment belongs to the whole process.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    SourceProvider::setDefaultProvider(std::make_shared<DeviceSourceProvider>());
    Readings readings;
    QStringList warnings;
    {
        // The meter and the log capture live only in this block, so the messages are copied out
        // before it ends.
        const LoggedWarnings logged;
        AudioLevelMonitor monitor(PulseServer::microphone);
        monitor.setDelegate(&readings);
        monitor.startMonitoring();
        runEvents(400);
        warnings = logged.messages();
    }
    SourceProvider::setDefaultProvider(nullptr);
    // A null value means that the variable was not set before, so it is removed rather than set to
    // an empty string.
    server.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", server);
    EXPECT_TRUE(readings.levels.empty());
    // One failed start gives one warning. The timer was never started, so there are no ticks to
    // repeat it or to report a level.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains("\"virtual_mic\" cannot be measured")) << warnings.first().toStdString();
}
