/*
 * Checks global shortcuts end to end against a real X server. The fixture starts a private Xvfb
 * and points DISPLAY at it before a test body builds its monitor; xdotool then sends key events as
 * a separate client. Callbacks only raise a counter, and the tests pump the event loop until it
 * reaches the expected value or a timeout passes.
 */
#include "GlobalShortcutMonitor.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

// Keys typed with xdotool on a private display reach the grab whichever
// client has the focus.
class GlobalShortcutMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        testApplication();
        m_xvfb = std::make_unique<XvfbServer>(320, 240);
        ASSERT_FALSE(m_xvfb->displayName().empty());
        setenv("DISPLAY", m_xvfb->displayName().c_str(), 1);
    }

    void type(const std::string& keys) const { ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", keys}), 0); }
    void xdotool(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(m_xvfb->runClient(command), 0);
    }

    std::unique_ptr<XvfbServer> m_xvfb;
};

TEST_F(GlobalShortcutMonitorTest, APressActsOnceAlsoWithNumLockAndNotAfterUnregistering)
{
    GlobalShortcutMonitor monitor;
    // Code 15 with mask 0x120000 has to answer to ctrl+shift+r, as the keys typed below show.
    const KeyboardShortcut recordPause(15, 0x120000);
    int presses = 0;
    ASSERT_TRUE(monitor.registerShortcut(recordPause, [&] { ++presses; }));

    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([&] { return presses == 1; }, 10000));
    // Without Shift this must not count; if it did, the final count would be 3 instead of 2.
    type("ctrl+r");
    type("Num_Lock");
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([&] { return presses == 2; }, 10000)) << "Num Lock silences the shortcut";
    type("Num_Lock");

    monitor.unregisterShortcut(recordPause);
    type("ctrl+shift+r");
    // The predicate never holds, so events are pumped for the full 500 ms, giving an unwanted
    // press time to arrive.
    processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(presses, 2);
}

// The server repeats a held key after 660 ms, 25 times a second.
TEST_F(GlobalShortcutMonitorTest, AHeldKeyActsOnceUntilItIsReleased)
{
    GlobalShortcutMonitor monitor;
    int presses = 0;
    ASSERT_TRUE(monitor.registerShortcut(KeyboardShortcut(1, 0x120000), [&] { ++presses; }));
    xdotool({"keydown", "ctrl+shift+s"});
    // With repeats from 660 ms on, 40 ms apart, 1500 ms leaves room for about 21 of them, and the
    // count must still be 1.
    processEventsUntil([] { return false; }, 1500);
    xdotool({"keyup", "s"});
    EXPECT_EQ(presses, 1);
    xdotool({"keyup", "ctrl+shift"});
    type("ctrl+shift+s");
    EXPECT_TRUE(processEventsUntil([&] { return presses == 2; }, 10000)) << "released, the key acts again";
}

// Num Lock is whichever modifier the server's map gives its key, here Mod3.
TEST_F(GlobalShortcutMonitorTest, NumLockIsTheModifierTheMapGivesIt)
{
    if (!ChildProcess::isInstalled("xmodmap"))
        GTEST_SKIP() << "xmodmap is not installed";
    // The map changes before the monitor exists, so this covers a layout already in place at
    // registration, not one altered later.
    ASSERT_EQ(m_xvfb->runClient({"xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock"}), 0);
    GlobalShortcutMonitor monitor;
    int presses = 0;
    ASSERT_TRUE(monitor.registerShortcut(KeyboardShortcut(15, 0x120000), [&] { ++presses; }));
    type("Num_Lock");
    type("ctrl+shift+r");
    EXPECT_TRUE(processEventsUntil([&] { return presses == 1; }, 10000));
    type("Num_Lock");
}

TEST_F(GlobalShortcutMonitorTest, AKeyAnotherClientHoldsIsRefused)
{
    GlobalShortcutMonitor first;
    GlobalShortcutMonitor second;
    const KeyboardShortcut stop(1, 0x120000);
    ASSERT_TRUE(first.registerShortcut(stop, [] {}));
    // Both monitors live in one process, yet X refuses a grab only to a different client, so each
    // needs its own connection.
    EXPECT_FALSE(second.registerShortcut(stop, [] {}));
    EXPECT_FALSE(second.registerShortcut(KeyboardShortcut(10, 0x120000), [] {})) << "a key without a keysym";
}

} // namespace
