/*
 * Tests the gain control in three parts: the step worked out from a given window, the window's
 * length, and the delivery of steps by the timer. The first two call the control directly and need
 * no event loop. The last one records what reaches a delegate while it pumps Qt events for about a
 * second.
 */
#include "AutomaticGainControl.h"
#include "AutomaticGainControlDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the code that would change the device: it keeps the steps in the order they
// arrive, so a test can count them.
struct Steps : AutomaticGainControlDelegate {
    std::vector<float> received;
    void automaticGainControl(AutomaticGainControl&, float step) override { received.push_back(step); }
};

// Sets the scale to 0.025, so the expected steps are 0.025 or, for a very loud mean, twice that.
// dMax keeps its default of 100, which makes a reading of 25 a level of 0.25.
void fill(AutomaticGainControl& control, const std::vector<float>& readings, float ratio = 0.5f)
{
    control.dGainRatio = ratio;
    control.adjustmentScale = 0.025f;
    for (const float reading : readings)
        control.addSample(reading);
}

std::vector<float> same(float value, int count = 30)
{
    return std::vector<float>(std::size_t(count), value);
}

// count readings of 'high' among readings of 'low', the rest.
std::vector<float> mixed(int count, float high, float low)
{
    // The low readings shrink as the high ones grow, so the window always holds 30. Four of 80
    // among 47.3333 average about 51.7, a middling mean, and 4 is more than a tenth of 30.
    std::vector<float> readings = same(low, 30 - count);
    readings.insert(readings.end(), std::size_t(count), high);
    return readings;
}

} // namespace

TEST(AutomaticGainControl, StepsByTheMeanOfTheWindow)
{
    struct Case {
        const char* name;
        std::vector<float> readings;
        float ratio;
        float step;
    } cases[] = {
        {"no readings", {}, 0.5f, 0},
        {"silence at 0.2", same(20), 0.5f, 0},
        {"quiet at 0.25", same(25), 0.5f, 0.025f},
        {"edge at 0.3", same(30), 0.5f, 0},
        {"middle", same(50), 0.5f, 0},
        {"edge at 0.7", same(70), 0.5f, 0},
        {"loud at 0.75", same(75), 0.5f, -0.025f},
        {"loud at 0.8", same(80), 0.5f, -0.025f},
        {"too loud at 0.9", same(90), 0.5f, -0.05f},
        {"one reading", {25}, 0.5f, 0.025f},
        // With another target the peaks and the quiet readings decide.
        {"peaks", mixed(4, 80, 47.3333f), 0.1f, -0.025f},
        {"quiet readings", mixed(7, 20, 59.1304f), 0.1f, 0.025f},
        {"neither", same(50), 0.1f, 0},
    };
    // Each case gets a control of its own, as readings left from the case before would shift the
    // mean.
    for (const Case& c : cases) {
        AutomaticGainControl control;
        fill(control, c.readings, c.ratio);
        EXPECT_FLOAT_EQ(control.adjustment(), c.step) << c.name;
    }
}

TEST(AutomaticGainControl, KeepsTheLastThirtyReadings)
{
    AutomaticGainControl control;
    // One reading more than the window holds pushes out the oldest, so 2 to 31 remain.
    for (int reading = 1; reading <= 31; ++reading)
        control.addSample(float(reading));
    ASSERT_EQ(control.samples().size(), 30u);
    EXPECT_EQ(control.samples().front(), 2.0f);
    EXPECT_EQ(control.samples().back(), 31.0f);
}

TEST(AutomaticGainControl, SendsNoStepOfZeroAndRunsOneTimer)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does; it
    // is not deleted here.
    static int argc = 1;
    static char name[] = "recording_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    Steps steps;
    AutomaticGainControl control;
    fill(control, same(25));
    control.setDelegate(&steps);
    // Readings of 25 do call for a step, but a scale of 0 makes it 0, and the delegate must not be
    // called for that.
    control.adjustmentScale = 0;
    control.calculateAdjustment();
    EXPECT_TRUE(steps.received.empty());

    control.adjustmentScale = 0.025f;
    control.start();
    // The second start must leave the running timer alone.
    control.start();
    EXPECT_TRUE(control.isRunning());
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 1100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One timer: about five steps in a second, never ten.
    EXPECT_GE(steps.received.size(), 3u);
    EXPECT_LE(steps.received.size(), 6u);
    control.stop();
    EXPECT_FALSE(control.isRunning());
    // Stopping ends the timer but does not empty the window.
    EXPECT_EQ(control.samples().size(), 30u);
}
