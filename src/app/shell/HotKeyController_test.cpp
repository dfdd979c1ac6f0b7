#include "HotKeyController.h"
#include "KeyboardShortcut.h"
#include "ModelHelper.h"
#include "PersistentRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "TestApplication.h"
#include "UserDefaults.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

// The windows offscreen; the keys typed with xdotool on a private display.
class HotKeyControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        m_xvfb = std::make_unique<XvfbServer>(320, 240);
        ASSERT_FALSE(m_xvfb->displayName().empty());
        setenv("DISPLAY", m_xvfb->displayName().c_str(), 1);
        testApplication();
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
        WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"),
                                          [] { return new WindowController(new PersistentRecorderViewController); });
        auto* first = new PreRecorderWindowController;
        first->showWindow();
        WindowManager::sharedManager().setCurrentWindowController(first);
        // The pre-recorder ignores Record for its first half second.
        processEventsUntil([] { return false; }, 600);
    }

    template <typename Content>
    static Content* currentContent()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
    }

    void type(const std::string& keys) const { ASSERT_EQ(m_xvfb->runClient({"xdotool", "key", keys}), 0); }

    QTemporaryDir m_root;
    std::unique_ptr<XvfbServer> m_xvfb;
};

TEST_F(HotKeyControllerTest, FirstLaunchStoresTheDefaultsAndEachPressMakesOneAction)
{
    HotKeyController::setDefaultsForFirstLaunch();
    EXPECT_TRUE(UserDefaults::boolForKey(QStringLiteral("initialHotkeysLoaded"), false));
    const auto stored = [](quint16 keyCode) {
        return QVariantMap{{QStringLiteral("keyCode"), uint(keyCode)}, {QStringLiteral("modifierFlags"), 0x120000ULL}};
    };
    EXPECT_EQ(UserDefaults::object(QStringLiteral("recordPauseKey")).toMap(), stored(15));
    EXPECT_EQ(UserDefaults::object(QStringLiteral("stopKey")).toMap(), stored(1));
    HotKeyController::bindHotkey(HotKeyController::recordPauseKey);
    HotKeyController::bindHotkey(HotKeyController::stopKey);

    type("ctrl+shift+r");
    ASSERT_TRUE(processEventsUntil([] { return currentContent<PersistentRecorderViewController>() != nullptr; }));
    processEventsUntil([] { return false; }, 300);
    EXPECT_NE(currentContent<PersistentRecorderViewController>(), nullptr) << "one press also paused or stopped";

    // A changed setting moves the binding: Ctrl+Shift+D stops, Ctrl+Shift+S no longer.
    UserDefaults::setObject(HotKeyController::stopKey, KeyboardShortcut(2, 0x120000).storedForm());
    UserDefaults::synchronize();
    processEventsUntil([] { return false; }, 500);
    type("ctrl+shift+s");
    processEventsUntil([] { return false; }, 300);
    EXPECT_NE(currentContent<PersistentRecorderViewController>(), nullptr);
    // Stopped during the countdown, nothing was recorded: back to the pre-recorder.
    type("ctrl+shift+d");
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PreRecorderViewController>() != nullptr; }));
}

} // namespace
