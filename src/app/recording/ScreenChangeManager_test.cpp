/*
 * Runs the display watcher against a private Xvfb server whose monitors are added, resized and
 * deleted with xrandr. Each test gets a manager from watch, changes the monitors, calls
 * applicationDidChangeScreenParameters itself instead of waiting for the timer, and then reads
 * what DelegateCalls recorded. The tests are skipped where Xvfb or xrandr is not installed.
 */
#include "DisplayList.h"
#include "ModelHelper.h"
#include "RecordingSettings.h"
#include "ScreenChangeManager.h"
#include "ScreenChangedManagerDelegate.h"
#include "ScreenDisplay.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

struct DelegateCalls : ScreenChangedManagerDelegate {
    void screenChanged(quint32 display) override { changedTo.push_back(display); }
    void screenChangedToNoScreen() override { ++noScreen; }
    std::vector<quint32> changedTo;
    int noScreen = 0;
};

quint32 display(const char* name)
{
    return ScreenDisplay::displayIDForName(QString::fromLatin1(name));
}

// The desktop starts as three displays: "left" and "right" (320x480 each, side by side) and
// the whole screen (640x480, named "screen" by Xvfb), listed last.
class ScreenChangeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("Xvfb") || !ChildProcess::isInstalled("xrandr"))
            GTEST_SKIP() << "Xvfb or xrandr is not installed";
        m_server = std::make_unique<XvfbServer>(640, 480);
        ASSERT_FALSE(m_server->displayName().empty());
        // Must be set before the first DisplayList call and the first xrandr run, since X clients
        // find their server through DISPLAY.
        setenv("DISPLAY", m_server->displayName().c_str(), 1);
        // The geometry is pixels/millimetres for width and height, then the offset; "none" ties
        // the monitor to no output.
        ASSERT_EQ(xrandr({"--setmonitor", "left", "320/100x480/100+0+0", "none"}), 0);
        ASSERT_EQ(xrandr({"--setmonitor", "right", "320/100x480/100+320+0", "none"}), 0);
        // The order matters as well as the content: the manager falls back to the last display
        // listed, which the tests expect to be "screen".
        ASSERT_EQ(DisplayList::displays(), (QList<quint32>{display("left"), display("right"), display("screen")}));
    }

    int xrandr(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xrandr");
        return m_server->runClient(arguments);
    }

    std::unique_ptr<ScreenChangeManager> watch(quint32 recorded)
    {
        // The manager reads the recorded display from the shared settings in its constructor, so
        // the setting has to come first.
        ModelHelper::sharedHelper().recordingSettings()->setScreen(recorded);
        auto manager = std::make_unique<ScreenChangeManager>();
        manager->setDelegate(&m_calls);
        return manager;
    }

    std::unique_ptr<XvfbServer> m_server;
    DelegateCalls m_calls;
};

} // namespace

TEST_F(ScreenChangeManagerTest, DisplaysAreKnownByNameAndNeverAsZero)
{
    EXPECT_EQ(DisplayList::frameForRecording(display("right")), QRect(320, 0, 320, 480));
    EXPECT_EQ(DisplayList::frameForRecording(display("screen")), QRect(0, 0, 640, 480));
    EXPECT_FALSE(DisplayList::frameForRecording(0));
    // 1 would be a valid position in the list of three, but ids come from names and not from
    // positions.
    EXPECT_FALSE(DisplayList::frameForRecording(1));
    EXPECT_FALSE(DisplayList::displays().contains(0u));
}

TEST_F(ScreenChangeManagerTest, NewSizeOfTheRecordedDisplay)
{
    auto manager = watch(display("left"));
    // Nothing has changed yet, so this call must stay silent; it shows that the later report comes
    // from the new size.
    manager->applicationDidChangeScreenParameters();
    EXPECT_TRUE(m_calls.changedTo.empty());
    // The manager is not asked between the deletion and the new monitor, so it sees a width going
    // from 320 to 200 and not a lost display.
    ASSERT_EQ(xrandr({"--delmonitor", "left"}), 0);
    ASSERT_EQ(xrandr({"--setmonitor", "left", "200/100x480/100+0+0", "none"}), 0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.changedTo, std::vector<quint32>{display("left")});
    EXPECT_EQ(manager->currentResolution(), QSizeF(200, 480));
}

TEST_F(ScreenChangeManagerTest, OtherDisplaysComingAndGoingChangeNothing)
{
    auto manager = watch(display("left"));
    // The count drops from 3 to 2, but "left" still has its frame of 320x480, so screenState
    // answers before it compares counts.
    ASSERT_EQ(xrandr({"--delmonitor", "right"}), 0);
    manager->applicationDidChangeScreenParameters();
    ASSERT_EQ(xrandr({"--setmonitor", "extra", "100/100x100/100+0+0", "none"}), 0);
    manager->applicationDidChangeScreenParameters();
    ASSERT_EQ(xrandr({"--delmonitor", "extra"}), 0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_TRUE(m_calls.changedTo.empty());
    EXPECT_EQ(manager->currentScreen(), display("left"));
}

TEST_F(ScreenChangeManagerTest, LostDisplayGivesTheLastOneAndKeepsDoingSo)
{
    auto manager = watch(display("left"));
    ASSERT_EQ(xrandr({"--delmonitor", "left"}), 0);
    manager->applicationDidChangeScreenParameters();
    // The second call reports again because 2 displays are still compared with the 3 counted at
    // construction.
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.changedTo, (std::vector<quint32>{display("screen"), display("screen")}));
    EXPECT_EQ(manager->currentResolution(), QSizeF(640, 480));
}

TEST_F(ScreenChangeManagerTest, NoDisplayLeft)
{
    auto manager = watch(display("left"));
    // With the server gone the display list is empty, which gives NoScreen and clears the current
    // display.
    m_server->stop();
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.noScreen, 1);
    EXPECT_FALSE(manager->currentScreen());
}

TEST_F(ScreenChangeManagerTest, AChosenDisplayBecomesTheOneWatched)
{
    auto manager = watch(display("left"));
    // "right" is also 320x480, so the size alone would not show the switch; the two resizes below
    // do.
    manager->setOriginalScreen(display("right"));
    EXPECT_EQ(manager->originalScreen(), display("right"));
    EXPECT_EQ(manager->currentResolution(), QSizeF(320, 480));
    // The left display changing size is no longer the recording's business.
    ASSERT_EQ(xrandr({"--delmonitor", "left"}), 0);
    ASSERT_EQ(xrandr({"--setmonitor", "left", "200/100x480/100+0+0", "none"}), 0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_TRUE(m_calls.changedTo.empty());
    ASSERT_EQ(xrandr({"--delmonitor", "right"}), 0);
    ASSERT_EQ(xrandr({"--setmonitor", "right", "300/100x480/100+320+0", "none"}), 0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.changedTo, std::vector<quint32>{display("right")});
}
