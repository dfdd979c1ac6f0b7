/*
 * Plays short generated movies through the whole player and checks where it stops, how many
 * pictures it shows and what is heard. The sound test starts a sound server, records the monitor
 * of its speakers and looks for each track's tone in the recording. The other tests point the
 * process at a missing server, which leaves the system clock in charge. Servers and settings are
 * put in place before the player, because its constructor already connects.
 */
#include "CompositionPlayer.h"

#include "ChildProcess.h"
#include "MediaFileReader.h"
#include "PlaybackPreviewComposition.h"
#include "PulseServer.h"
#include "ReviewTestDisplay.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace {

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

constexpr MediaTime kSecond = 1000000;

// The energy of the samples at one frequency (Goertzel's filter).
double energyAt(const std::vector<int16_t>& samples, double frequency, int sampleRate)
{
    // Each sample feeds a two-step recurrence tuned to the frequency, and the last two values give
    // the squared magnitude. The result grows with the number of samples, so only energies from
    // the same recording compare well.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0, beforePrevious = 0;
    for (const int16_t sample : samples) {
        const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

// Over a band of ±10 Hz, in whole-hertz steps.
double bandEnergy(const std::vector<int16_t>& samples, double centre, int sampleRate)
{
    double energy = 0;
    // For 660 Hz this adds up 21 energies, from 650 to 670 Hz, so a tone slightly off its nominal
    // pitch still counts.
    for (double frequency = centre - 10; frequency <= centre + 10; frequency += 1)
        energy += energyAt(samples, frequency, sampleRate);
    return energy;
}

// Points the process at a sound server that is not there, for a while.
class NoSoundServer {
public:
    NoSoundServer()
        : m_saved(qgetenv("PULSE_SERVER"))
    {
        // Takes effect for connections made afterwards, so the object has to exist before the
        // player.
        qputenv("PULSE_SERVER", "unix:/nonexistent/native");
    }
    ~NoSoundServer()
    {
        // qgetenv() gives an empty array for an unset variable and for an empty one; both end up
        // unset.
        if (m_saved.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_saved);
    }

private:
    QByteArray m_saved;
};

double decibels(double ratio)
{
    // The ratio is one of energies, hence the factor 10: 20 dB is a hundredfold.
    return 10 * std::log10(ratio);
}

// One three-second segment: the screen's sound a 660-Hz tone, the camera's a 440-Hz one.
class CompositionPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reviewTestApplication();
        const QString screen = m_movies.make("red", 640, 360, 3, 660);
        const QString camera = m_movies.make("lime", 320, 180, 3, 440);
        m_preview = std::make_unique<PlaybackPreviewComposition>(
            TavrinFileList { m_movies.screenFile(screen, 1) }, TavrinFileList { m_movies.cameraFile(camera, 1) });
    }

    std::unique_ptr<CompositionPlayer> makePlayer() const
    {
        auto player = std::make_unique<CompositionPlayer>(m_preview->composition(), m_preview->videoComposition());
        // Without an output size no picture is composed, and the counts of shown frames would stay
        // at zero.
        player->setOutputSize(QSize(320, 180));
        return player;
    }

    TestMovies m_movies;
    std::unique_ptr<PlaybackPreviewComposition> m_preview;
};

TEST_F(CompositionPlayerTest, BothSoundTracksReachTheSpeakers)
{
    QTemporaryDir folder;
    // Declared before the player, so it is destroyed after it.
    PulseServer pulse(folder.filePath("pulse").toStdString());
    ASSERT_TRUE(pulse.isRunning());
    const std::string capture = folder.filePath("speakers.wav").toStdString();
    auto player = makePlayer();
    ASSERT_TRUE(player->hasSoundOutput());
    {
        // Recording begins before play() and the recorder object is gone at the end of the block,
        // before the capture is read.
        ChildProcess recorder({ "parecord", "-d", std::string(PulseServer::speakers) + ".monitor", "--rate=48000",
                                "--channels=1", "--format=s16le", "--file-format=wav", capture });
        ASSERT_TRUE(recorder.started());
        player->play();
        ASSERT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }, 20000));
    }
    // Exact equality holds because the player restarts itself on its end time when it stops.
    EXPECT_EQ(player->currentTime(), 3 * kSecond);
    EXPECT_GT(player->statistics().framesShown, 30);

    const std::vector<int16_t> samples = media::MediaFileReader::monoSamples(capture);
    // Two of the three seconds are enough, which leaves room for the recorder starting late.
    ASSERT_GT(samples.size(), 48000u * 2);
    // 550 Hz lies halfway between the two tones and serves as the background level. Evenly spread
    // noise would give a band of 21 steps about 13 dB over this single one, short of the 20 asked
    // for.
    const double between = energyAt(samples, 550, 48000);
    EXPECT_GT(decibels(bandEnergy(samples, 660, 48000) / between), 20);
    EXPECT_GT(decibels(bandEnergy(samples, 440, 48000) / between), 20);
}

TEST_F(CompositionPlayerTest, WithoutASoundServerPlaysSilentOnTheSystemClock)
{
    NoSoundServer noServer;
    auto player = makePlayer();
    EXPECT_FALSE(player->hasSoundOutput());
    // Leaves one second to play. The restart behind the seek does not try the server again.
    player->seek(2 * kSecond);
    QElapsedTimer elapsed;
    elapsed.start();
    player->play();
    ASSERT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }, 10000));
    // A clock that runs too fast would finish early; 100 ms of the expected second are left as
    // tolerance.
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_EQ(player->currentTime(), 3 * kSecond);
    EXPECT_GT(player->statistics().framesShown, 5);
}

TEST_F(CompositionPlayerTest, PlaybackKeepsBetweenItsEndTimes)
{
    NoSoundServer noServer;
    auto player = makePlayer();
    player->setReversePlaybackEndTime(kSecond);
    player->setForwardPlaybackEndTime(kSecond + kSecond / 2);
    // The player stands at 0, before the reverse end, so this play jumps to 1 s.
    player->play();
    EXPECT_GE(player->currentTime(), kSecond);
    ASSERT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }, 10000));
    EXPECT_EQ(player->currentTime(), kSecond + kSecond / 2);
    // At the end, play starts again from the reverse end.
    player->play();
    // Some time may pass after the restart, so the bound is 1.2 s, still well short of the 1.5 s
    // where playback had stopped.
    EXPECT_LT(player->currentTime(), kSecond + kSecond / 5);
    player->pause();
}

} // namespace
