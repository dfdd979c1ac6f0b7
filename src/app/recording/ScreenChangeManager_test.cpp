#include "ModelHelper.h"
#include "RecordingSettings.h"
#include "ScreenChangeManager.h"
#include "ScreenChangedManagerDelegate.h"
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

// The desktop starts as two displays: "left" (320x480) and the whole screen (640x480).
class ScreenChangeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ChildProcess::isInstalled("Xvfb") || !ChildProcess::isInstalled("xrandr"))
            GTEST_SKIP() << "Xvfb or xrandr is not installed";
        m_server = std::make_unique<XvfbServer>(640, 480);
        ASSERT_FALSE(m_server->displayName().empty());
        setenv("DISPLAY", m_server->displayName().c_str(), 1);
        ASSERT_EQ(m_server->runClient({"xrandr", "--setmonitor", "left", "320/100x480/100+0+0", "none"}), 0);
    }

    std::unique_ptr<ScreenChangeManager> watch(quint32 display)
    {
        ModelHelper::sharedHelper().recordingSettings()->setScreen(display);
        auto manager = std::make_unique<ScreenChangeManager>();
        manager->setDelegate(&m_calls);
        return manager;
    }

    std::unique_ptr<XvfbServer> m_server;
    DelegateCalls m_calls;
};

} // namespace

TEST_F(ScreenChangeManagerTest, NewSizeOfTheRecordedDisplay)
{
    auto manager = watch(0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_TRUE(m_calls.changedTo.empty());
    ASSERT_EQ(m_server->runClient({"xrandr", "--delmonitor", "left"}), 0);
    ASSERT_EQ(m_server->runClient({"xrandr", "--setmonitor", "left", "200/100x480/100+0+0", "none"}), 0);
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.changedTo, std::vector<quint32>{0});
    EXPECT_EQ(manager->currentResolution(), QSizeF(200, 480));
}

TEST_F(ScreenChangeManagerTest, LostDisplayGivesTheLastOneAndKeepsDoingSo)
{
    auto manager = watch(1);
    ASSERT_EQ(m_server->runClient({"xrandr", "--delmonitor", "left"}), 0);
    manager->applicationDidChangeScreenParameters();
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.changedTo, (std::vector<quint32>{0, 0}));
    EXPECT_EQ(manager->currentResolution(), QSizeF(640, 480));
}

TEST_F(ScreenChangeManagerTest, NoDisplayLeft)
{
    auto manager = watch(0);
    m_server->stop();
    manager->applicationDidChangeScreenParameters();
    EXPECT_EQ(m_calls.noScreen, 1);
    EXPECT_FALSE(manager->currentScreen());
}
