/*
 * Tests the device helpers against a private PulseAudio server where they need sound devices, and
 * against a chosen source provider where they need cameras. The fixture starts a server for each
 * test, and the tests add devices to it, remove it or play into it to see how the helpers answer.
 * The default source provider is shared by the whole process, so the tests that set it also reset
 * it. Hardware names and the model list need neither.
 */
#include "AudioDeviceGain.h"
#include "AudioDeviceHelper.h"
#include "HardwareDetector.h"
#include "ModelHelper.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "SystemAudioMonitor.h"
#include "VideoDeviceHelper.h"

#include "DeviceSourceProvider.h"
#include "SyntheticCameraSourceProvider.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

class DeviceHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the server is made, so a machine without the tools skips these tests
        // rather than failing them.
        if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
            GTEST_SKIP() << "pulseaudio is not installed";
        m_server = std::make_unique<PulseServer>(m_folder.path().toStdString());
        ASSERT_TRUE(m_server->isRunning()) << "pulseaudio did not start";
    }

    void chooseMicrophone(const QString& id)
    {
        ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(id);
    }

    // Declared before the server because members are destroyed in reverse order: the server ends
    // first, and its folder is removed after that.
    QTemporaryDir m_folder;
    std::unique_ptr<PulseServer> m_server;
};

} // namespace

TEST_F(DeviceHelpersTest, ChosenMicrophoneWhileConnectedElseTheDefaultElseNone)
{
    // The second microphone is a source remapped from the monitor of a silent sink, which gives it
    // a name of its own.
    m_server->control({"load-module", "module-null-sink", "sink_name=second_feed"});
    m_server->control({"load-module", "module-remap-source", "source_name=second_mic", "master=second_feed.monitor"});

    chooseMicrophone("second_mic");
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), "second_mic");
    // A chosen id that matches no connected device falls back to the server's default, as does an
    // empty choice.
    chooseMicrophone("unplugged_mic");
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), PulseServer::microphone);
    chooseMicrophone("");
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), PulseServer::microphone);
    // Without a server there is no default to fall back on, so the id is empty.
    m_server.reset();
    EXPECT_EQ(AudioDeviceHelper::currentInputDeviceID(), "");
}

TEST_F(DeviceHelpersTest, GainOfAPresentMicrophoneStaysWithinItsNormalVolume)
{
    AudioDeviceGain gain(PulseServer::microphone);
    ASSERT_TRUE(gain.isDeviceConnected());
    EXPECT_NE(gain.audioDeviceID(), 0u);
    gain.setDeviceGain(0.25f);
    EXPECT_NEAR(gain.getDeviceGain(), 0.25, 0.01);
    // A gain above 1 is held at 1, the normal volume, rather than amplifying.
    gain.setDeviceGain(1.5f);
    EXPECT_NEAR(gain.getDeviceGain(), 1.0, 0.01);

    // A name that does not exist, the monitor of the speakers and an empty name all count as no
    // microphone, with an id of 0.
    for (const char* absent : {"unplugged_mic", "speakers.monitor", ""}) {
        AudioDeviceGain missing(absent);
        EXPECT_EQ(missing.audioDeviceID(), 0u) << absent;
        EXPECT_FALSE(missing.isDeviceConnected()) << absent;
    }
    EXPECT_EQ(AudioDeviceGain("unplugged_mic").getDeviceGain(), 0);

    // 'volm' and 'inpt' as big-endian codes, for a present and an absent microphone alike.
    const AudioDeviceGain::PropertyAddress inputVolume{0x766f6c6d, 0x696e7074, 0};
    EXPECT_EQ(gain.propertyAddress(), inputVolume);
    EXPECT_EQ(AudioDeviceGain("unplugged_mic").propertyAddress(), inputVolume);
}

TEST_F(DeviceHelpersTest, SystemAudioMonitorHearsTheSpeakers)
{
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
    SystemAudioMonitor monitor;
    // The provider is in place just while the monitor is constructed, so startRunning() has to
    // manage with what the monitor took then.
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);
    monitor.startRunning();
    ASSERT_TRUE(monitor.isRunning());
    EXPECT_EQ(monitor.numberOfChannels(), 2u);
    const auto speech = m_server->play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::speakers);
    // Starts below any finite reading, so the first one replaces it. The loop ends once a peak
    // reaches -40 dB, or after 10 s if nothing is heard.
    double loudest = -INFINITY;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loudest < -40 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the meters' own pace
        loudest = std::max(loudest, monitor.peakDecibalValueForChannel(0));
    }
    EXPECT_GT(loudest, -40);
    EXPECT_LE(loudest, 0);
    monitor.stopRunning();
    EXPECT_FALSE(monitor.isRunning());
}

TEST(HardwareDetectorTest, SystemValuesAndOldModels)
{
    EXPECT_EQ(HardwareDetector::hardwareBySysName("kernel.ostype"), "Linux");
    // Names with slashes are refused along with unknown and empty ones: "kernel/ostype" gives
    // nothing although "kernel.ostype" gives "Linux".
    for (const char* unknown : {"no.such.name", "", "../etc/passwd", "kernel/ostype"})
        EXPECT_EQ(HardwareDetector::hardwareBySysName(unknown), "") << unknown;
    const QStringList& old = HardwareDetector::oldComputerBlacklist();
    // The size and both ends are pinned, so an entry added, lost or moved to either end shows up
    // here.
    EXPECT_EQ(old.size(), 47);
    EXPECT_TRUE(old.contains("MacBookPro5,5"));
    EXPECT_EQ(old.front(), "MacBook1,1");
    EXPECT_EQ(old.back(), "Macmini4,1");
}

TEST(VideoDeviceHelperTest, NamesTheProvidersCamerasOnly)
{
    QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::SyntheticCameraSourceProvider>());
    EXPECT_EQ(VideoDeviceHelper::deviceName("synthetic-camera"), "Synthetic Camera");
    // A path the provider does not list gives no name, whether it looks like a camera or is
    // another file altogether.
    EXPECT_FALSE(VideoDeviceHelper::deviceName("/dev/video-none"));
    EXPECT_FALSE(VideoDeviceHelper::deviceName("/etc/passwd"));
    // Put back so that later tests in the same process do not find the synthetic camera.
    QVXCapture::SourceProvider::setDefaultProvider(nullptr);
}
