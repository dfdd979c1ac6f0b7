/*
 * Checks the shared connection against a private sound server that the tests reconfigure, kill and
 * start again. They cover following the server's devices and defaults, showing and sending
 * volumes, and telling an absent device from an unknown one. The connection changes its state on
 * its own thread, so a test that waits for it to lose the server polls with a time limit.
 */
#include "PulseAudioConnection.h"
#include "PrivatePulseTest.h"
#include "PulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace QVXCapture;
using QVXCapture::testing::PulseServer;

namespace {

class PulseAudioConnectionTest : public QVXCapture::testing::PrivatePulseTest {
protected:
    // Gives the connection up to ten seconds to notice that the server is gone, and returns the
    // state it finds at the end, so a timeout reads as false.
    static bool becomesUnknown(const PulseAudioConnection& connection)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connection.isKnown() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !connection.isKnown();
    }
};

} // namespace

TEST_F(PulseAudioConnectionTest, NamesTheDevicesAndFollowsTheirChanges)
{
    const PulseAudioConnection& connection = PulseAudioConnection::shared();
    // PulseAudio names an output's monitor after the output, with .monitor added.
    const std::string speakersMonitor = std::string(PulseServer::speakers).append(".monitor");
    ASSERT_TRUE(connection.isKnown());
    EXPECT_EQ(connection.defaultMicrophone(), PulseServer::microphone);
    EXPECT_EQ(connection.defaultOutputMonitor(), speakersMonitor);
    const auto monitor = connection.source(speakersMonitor);
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);
    EXPECT_EQ(connection.presence(PulseServer::microphone), PulseAudioConnection::Presence::present);
    EXPECT_EQ(connection.presence("no-such-source"), PulseAudioConnection::Presence::absent);

    ASSERT_EQ(m_server->control({"set-default-source", speakersMonitor}), 0);
    EXPECT_FALSE(connection.defaultMicrophone()) << "a monitor is no microphone";
    ASSERT_EQ(m_server->control({"unload-module", "module-remap-source"}), 0);
    // The server is still up and its list no longer has the microphone, so the answer is absent
    // and not unknown.
    EXPECT_EQ(connection.presence(PulseServer::microphone), PulseAudioConnection::Presence::absent);
}

// A volume shows at once, before the server has it, and reaches the server in order.
TEST_F(PulseAudioConnectionTest, VolumesShowAtOnceAndReachTheServerWithinTheNormalVolume)
{
    PulseAudioConnection& connection = PulseAudioConnection::shared();
    // 2.0 is cut to 1.0 and -1.0 raised to 0.0. Each value is read back without waiting for the
    // server; the tolerance covers whole volume steps, as 0.3 is kept as 19660 / 65536, about
    // 0.29999.
    for (const auto& [asked, kept] : {std::pair{0.5, 0.5}, {2.0, 1.0}, {-1.0, 0.0}, {0.3, 0.3}}) {
        ASSERT_TRUE(connection.setSourceVolume(PulseServer::microphone, asked));
        EXPECT_NEAR(connection.source(PulseServer::microphone)->volume, kept, 0.001) << "asked " << asked;
    }
    ASSERT_TRUE(connection.sync(std::chrono::seconds(10)));
    // Asks through PulseAudioDevices instead of the connection, whose own answer could still be
    // the wanted value. The last of the four volumes must have won.
    EXPECT_NEAR(PulseAudioDevices().source(PulseServer::microphone)->volume, 0.3, 0.001);
    EXPECT_FALSE(connection.setSourceVolume("no-such-source", 0.5));
}

// Between a server's death and its return every device is unknown, never absent; the
// connection finds the new server by itself.
TEST_F(PulseAudioConnectionTest, AServerThatDiesLeavesTheDevicesUnknownUntilItReturns)
{
    PulseAudioConnection& connection = PulseAudioConnection::shared();
    m_server->kill();
    ASSERT_TRUE(becomesUnknown(connection));
    EXPECT_EQ(connection.presence(PulseServer::microphone), PulseAudioConnection::Presence::unknown);
    // Without a list from the server, even a name that never existed cannot be called absent.
    EXPECT_EQ(connection.presence("no-such-source"), PulseAudioConnection::Presence::unknown);
    EXPECT_FALSE(connection.knownSources());
    EXPECT_FALSE(connection.defaultMicrophone());
    // A volume is refused while the devices are unknown, not kept for the server's return.
    EXPECT_FALSE(connection.setSourceVolume(PulseServer::microphone, 0.5));

    ASSERT_TRUE(m_server->start()) << "the connection did not find the server again";
    EXPECT_EQ(connection.presence(PulseServer::microphone), PulseAudioConnection::Presence::present);
    // Volumes are accepted again on the same connection object, with no call needed to reconnect
    // it.
    EXPECT_TRUE(connection.setSourceVolume(PulseServer::microphone, 0.5));
}
