/*
 * Runs the real countdown windows on three screens in real time and checks where they stand, what
 * their hint says and how often the completion runs. Each test stores or removes the stop key
 * before it makes the countdown, because the windows read it as they are shown, in the
 * controller's constructor.
 */
#include "CountdownController.h"
#include "CountdownViewController.h"
#include "UserDefaults.h"
#include "WindowsTestApplication.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

class CountdownControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the configuration at a temporary folder, so the stop key a test stores stays out
        // of the real settings.
        for (const char* variable : {"XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        threeScreenApplication();
    }

    static bool allClosed(const CountdownController& countdown)
    {
        for (const auto& view : countdown.countdownControllers()) {
            if (view->isVisible())
                return false;
        }
        return true;
    }

    QTemporaryDir m_root;
};

TEST_F(CountdownControllerTest, OneWindowPerScreenAboveItsCentreAndOneCompletion)
{
    // Ctrl+Shift+S as the preferences store it.
    UserDefaults::setObject(QStringLiteral("stopKey"),
                            QVariantMap{{QStringLiteral("keyCode"), 1u}, {QStringLiteral("modifierFlags"), 0x120000ULL}});
    CountdownController countdown;
    int completions = 0;
    countdown.completion = [&completions] { ++completions; };

    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 3);
    ASSERT_EQ(countdown.countdownControllers().size(), 3u);
    for (int index = 0; index < 3; ++index) {
        const CountdownViewController& view = *countdown.countdownControllers()[std::size_t(index)];
        const QRect screen = screens[index]->geometry();
        EXPECT_EQ(view.screenToDisplayOn(), screens[index]);
        EXPECT_TRUE(view.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(view.windowFlags() & Qt::FramelessWindowHint);
        // The sum is zero when the window's centre lies 175 above the screen's: with centres at y
        // 125 and 300, 125 - 300 + 175 = 0. The 2 leaves room for rounding.
        EXPECT_LE((view.geometry().center() - screen.center() + QPoint(0, 175)).manhattanLength(), 2) << index;
        EXPECT_EQ(view.hotkeyText(), "Press Ctrl+Shift+S to stop recording.");
    }

    CountdownViewController* first = countdown.countdownControllers().front().get();
    ASSERT_TRUE(processEventsUntil([first] { return first->state() == CountDownState::TwoShowing; }));
    // The condition is never true, so this just runs events for 400 ms. The state changes when the
    // 3 begins its 250 ms fade, and the 2 is drawn only after that.
    processEventsUntil([] { return false; }, 400);
    QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
    first->grab().save(TAVRIN_SCREENSHOT_DIR "/countdown-two.png");
    ASSERT_TRUE(processEventsUntil([&] { return allClosed(countdown); }, 8000));
    // Longer than one tick of the clock, so a second completion would have time to show.
    processEventsUntil([] { return false; }, 1500);
    EXPECT_EQ(completions, 1);
    // OneShowing is the last state: closing the window does not change it.
    for (const auto& view : countdown.countdownControllers())
        EXPECT_EQ(view->state(), CountDownState::OneShowing);
}

TEST_F(CountdownControllerTest, WithoutAStopKeyTheHintStaysAndAClearedCompletionStartsNothing)
{
    UserDefaults::removeObject(QStringLiteral("stopKey"));
    CountdownController countdown;
    // With no shortcut stored, the label keeps the text it was constructed with.
    const QString storyboardText = countdown.countdownControllers().front()->hotkeyText();
    EXPECT_FALSE(storyboardText.contains("stop recording"));
    int completions = 0;
    countdown.completion = [&completions] { ++completions; };

    ASSERT_TRUE(processEventsUntil([&] { return countdown.hasTimer(); }));
    // A second window finishing its fade-in starts no second clock.
    countdown.startTimer(countdown.countdownControllers().back().get());
    // Cleared while the clock runs: the windows must still count down and close.
    countdown.completion = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return allClosed(countdown); }, 8000));
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(completions, 0);
}

} // namespace
