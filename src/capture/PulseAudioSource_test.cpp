#include "PulseAudioDevices.h"
#include "PulseAudioSource.h"
#include "PrivatePulseTest.h"
#include "PulseServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

using namespace QVXCapture;
using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

const auto s_microphoneFormat = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);

class PulseAudioSourceTest : public QVXCapture::testing::PrivatePulseTest {
protected:
    PulseAudioSourceTest() : PrivatePulseTest({"pulseaudio", "pactl", "paplay"}) {}
};

// Loudest and quietest RMS of the tenth-of-a-second windows, in dB of full scale, and the peak.
struct Levels {
    double loudest = -INFINITY;
    double quietest = INFINITY;
    int peak = 0;
};

Levels levelsOf(PulseAudioSource& source, int seconds)
{
    Levels levels;
    AudioChunk chunk;
    for (int window = 0; window < seconds * 10; ++window) {
        double sum = 0;
        size_t count = 0;
        for (int piece = 0; piece < 10 && source.read(chunk); ++piece) {
            for (size_t offset = 0; offset + 2 <= chunk.bytes.size(); offset += 2, ++count) {
                int16_t sample;
                std::memcpy(&sample, chunk.bytes.data() + offset, 2);
                sum += double(sample) * sample;
                levels.peak = std::max(levels.peak, std::abs(int{sample}));
            }
        }
        const double db = 20 * std::log10(std::sqrt(sum / std::max<size_t>(count, 1)) / 32768);
        levels.loudest = std::max(levels.loudest, db);
        levels.quietest = std::min(levels.quietest, db);
    }
    return levels;
}

} // namespace

TEST_F(PulseAudioSourceTest, MicrophoneLevelFollowsTheSpeech)
{
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441);
    ASSERT_TRUE(microphone.open());
    const auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    const Levels levels = levelsOf(microphone, 3);
    EXPECT_GT(levels.loudest, -40) << "only silence was recorded";
    EXPECT_LT(levels.peak, 32767) << "the speech clips";
    EXPECT_GT(levels.loudest - levels.quietest, 10) << "the level does not follow the speech";
}

TEST_F(PulseAudioSourceTest, DevicesNameTheMicrophoneAndTheOutputMonitor)
{
    PulseAudioDevices devices;
    ASSERT_TRUE(devices.isConnected());
    EXPECT_EQ(devices.defaultMicrophone(), PulseServer::microphone);
    EXPECT_EQ(devices.defaultOutputMonitor(), std::string(PulseServer::speakers) + ".monitor");
    const auto monitor = devices.source(std::string(PulseServer::speakers) + ".monitor");
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_FALSE(devices.source("no-such-source"));
}

TEST_F(PulseAudioSourceTest, InputVolumeStaysWithinTheNormalVolume)
{
    PulseAudioDevices devices;
    for (const auto& [asked, kept] : {std::pair{0.5, 0.5}, {2.0, 1.0}, {-1.0, 0.0}}) {
        ASSERT_TRUE(devices.setSourceVolume(PulseServer::microphone, asked));
        EXPECT_NEAR(devices.source(PulseServer::microphone)->volume, kept, 0.01) << "asked " << asked;
    }
    EXPECT_FALSE(devices.setSourceVolume("no-such-source", 0.5));
}

TEST_F(PulseAudioSourceTest, MicrophoneThatDisappearsEndsTheSource)
{
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441);
    ASSERT_TRUE(microphone.open());
    AudioChunk chunk;
    ASSERT_TRUE(microphone.read(chunk));
    ASSERT_EQ(m_server->control({"unload-module", "module-remap-source"}), 0);
    bool ended = false;
    for (int read = 0; read < 500 && !ended; ++read)
        ended = !microphone.read(chunk);
    EXPECT_TRUE(ended);
    EXPECT_NE(microphone.failure().find(PulseServer::microphone), std::string::npos) << microphone.failure();
    EXPECT_FALSE(PulseAudioDevices().source(PulseServer::microphone));
}

// The server records on while nobody reads (a paused recording); what it held
// is dropped, so the next second of audio takes a second to come.
TEST_F(PulseAudioSourceTest, DiscardingLeavesOnlyWhatIsCapturedFromThenOn)
{
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441);
    ASSERT_TRUE(microphone.open());
    AudioChunk chunk;
    ASSERT_TRUE(microphone.read(chunk));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    microphone.discardHeld();
    const auto start = std::chrono::steady_clock::now();
    for (int piece = 0; piece < 100; ++piece)
        ASSERT_TRUE(microphone.read(chunk));
    // A busy machine can only make the reads slower.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

TEST_F(PulseAudioSourceTest, NoServerOrNoSuchSourceDoesNotOpen)
{
    EXPECT_FALSE(PulseAudioSource("no-such-source", s_microphoneFormat, 441).open());
    m_server.reset();
    EXPECT_FALSE(PulseAudioSource("", s_microphoneFormat, 441).open());
    EXPECT_FALSE(PulseAudioDevices().isConnected());
    EXPECT_TRUE(PulseAudioDevices().sources().empty());
}

// A server that stops answering (stopped by a signal) costs each caller at most about two
// seconds, never a hang; a connection that saw it fail answers at once afterwards.
TEST_F(PulseAudioSourceTest, StoppedServerAnswersNothingWithinTwoSeconds)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto s_bound = std::chrono::seconds(4); // two seconds and a busy machine's slack
    PulseAudioDevices connected;
    ASSERT_TRUE(connected.isConnected());
    m_server->signal(SIGSTOP);
    auto start = Clock::now();
    EXPECT_TRUE(connected.sources().empty());
    EXPECT_FALSE(connected.defaultOutputMonitor());
    EXPECT_LT(Clock::now() - start, s_bound);
    start = Clock::now();
    EXPECT_FALSE(PulseAudioDevices().isConnected());
    EXPECT_LT(Clock::now() - start, s_bound);
    start = Clock::now();
    EXPECT_FALSE(PulseAudioSource(PulseServer::microphone, s_microphoneFormat, 441).open());
    EXPECT_LT(Clock::now() - start, s_bound);
    m_server->signal(SIGCONT);
}

// A server stopped by a signal sends nothing more, a killed one closes the connection: either
// way the source waits for it to come back, and ends once it has not within the return limit,
// with a failure that names the microphone.
class PulseAudioSourceServerLossTest : public PulseAudioSourceTest, public ::testing::WithParamInterface<int> {};

std::string signalName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == SIGSTOP ? "Stopped" : "Killed";
}

TEST_P(PulseAudioSourceServerLossTest, ReadingEndsWhenTheServerIsNotBackInTime)
{
    constexpr std::chrono::milliseconds returnLimit{500};
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441, returnLimit);
    ASSERT_TRUE(microphone.open());
    AudioChunk chunk;
    ASSERT_TRUE(microphone.read(chunk));
    m_server->signal(GetParam());
    const auto start = std::chrono::steady_clock::now();
    bool ended = false;
    // What the stream held before the signal is still read.
    for (int read = 0; read < 1000 && !ended; ++read)
        ended = !microphone.read(chunk);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ended);
    // A silent server is taken as gone after two seconds; the limit runs from then.
    EXPECT_GE(took, returnLimit);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(microphone.failure().find(PulseServer::microphone), std::string::npos) << microphone.failure();
    EXPECT_NE(microphone.failure().find("0.5 s"), std::string::npos) << microphone.failure();
    EXPECT_FALSE(microphone.read(chunk)) << "a failed source stays ended";
}

// Stopping a recording interrupts the read that waits for a server that no longer answers or
// has not come back yet; the read ends then, not when the server's time is up, and an
// interrupted source has not failed.
TEST_P(PulseAudioSourceServerLossTest, InterruptEndsTheReadThatWaitsForTheServer)
{
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441);
    ASSERT_TRUE(microphone.open());
    AudioChunk chunk;
    ASSERT_TRUE(microphone.read(chunk));
    m_server->signal(GetParam());
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&microphone] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        microphone.interrupt();
    });
    // What the stream held before the signal is still read.
    for (int read = 0; read < 1000 && microphone.read(chunk); ++read) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    stopper.join();
    EXPECT_FALSE(microphone.read(chunk)) << "an interrupted source stays ended";
    EXPECT_EQ(microphone.failure(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, PulseAudioSourceServerLossTest, ::testing::Values(SIGSTOP, SIGKILL), signalName);

// The server crashes and is respawned a second later: the source connects again to the same
// microphone and reads its speech; the first chunk after the gap is placed that much later.
TEST_F(PulseAudioSourceTest, RespawnedServerIsReadAgainAfterTheGap)
{
    using namespace std::chrono_literals;
    PulseAudioSource microphone(PulseServer::microphone, s_microphoneFormat, 441);
    ASSERT_TRUE(microphone.open());
    AudioChunk chunk;
    for (int piece = 0; piece < 20; ++piece)
        ASSERT_TRUE(microphone.read(chunk));
    ASSERT_TRUE(chunk.captureTime);
    const auto beforeLoss = *chunk.captureTime;
    const auto lost = std::chrono::steady_clock::now();
    m_server->kill();
    // Helpers die with the thread that started them, so the respawning thread
    // lives as long as the test.
    std::promise<void> testEnded;
    std::thread respawner([this, ended = testEnded.get_future()] {
        std::this_thread::sleep_for(1s);
        m_server->start();
        ended.wait();
    });
    struct Joined {
        std::promise<void>& ended;
        std::thread& thread;
        ~Joined()
        {
            ended.set_value();
            thread.join();
        }
    } joined{testEnded, respawner};
    bool timed = false;
    for (int read = 0; read < 1000 && !timed; ++read) {
        ASSERT_TRUE(microphone.read(chunk));
        timed = chunk.captureTime && *chunk.captureTime > lost;
    }
    ASSERT_TRUE(m_server->isRunning());
    EXPECT_GT(*chunk.captureTime - beforeLoss, 1s) << "the gap is not in the capture times";
    const auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    EXPECT_GT(levelsOf(microphone, 2).loudest, -40) << "only silence was recorded after the respawn";
    EXPECT_EQ(microphone.failure(), "");
}
