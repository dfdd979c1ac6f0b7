#include "Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

class TimerProbe : public Timer {
public:
    TimerProbe(float rate, int stopAfterTicks, std::chrono::milliseconds tickLength = {})
        : Timer(rate, 0, SCHED_OTHER)
        , m_stopAfterTicks(stopAfterTicks)
        , m_tickLength(tickLength)
    {
    }

    void tick() override
    {
        m_tickStarts.push_back(m_tickStartTime - m_startTime);
        if (m_tickStarts.size() == 1)
            std::this_thread::sleep_for(m_tickLength);
        if (static_cast<int>(m_tickStarts.size()) == m_stopAfterTicks)
            stop();
    }
    void tickFinished() override { m_overruns.push_back(m_overrunTicks); }
    void cleanup() override { m_cleanedUp = true; }

    using Timer::indexBeforeOffset;
    using Timer::tickOffset;

    int m_stopAfterTicks;
    std::chrono::milliseconds m_tickLength;
    std::vector<double> m_tickStarts;
    std::vector<int> m_overruns;
    bool m_cleanedUp = false;
};

TEST(Timer, GridRestartsEverySecond)
{
    struct Case {
        float rate;
        int64_t tick;
        double offset;
    };
    const Case cases[] = {
        { 30, 30, 1.0 },
        { 30, 31, 1.0 + double(1.0f / 30) },
        { 29.97f, 29, 1.0 },
        { 29.97f, 28, 28 * double(1.0f / 29.97f) },
        { 10, 3, 3 * double(0.1f) },
        // Below one a second there is no whole second to restart on.
        { 0.5f, 0, 0.0 },
        { 0.5f, 3, 6.0 },
        { 0.25f, 1, 4.0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TimerProbe::tickOffset(c.tick, c.rate), c.offset) << c.rate << " tick " << c.tick;
}

TEST(Timer, RateChangeContinuesOnNewGrid)
{
    struct Case {
        double offset;
        float rate;
        int64_t indexBefore;
    };
    const Case cases[] = {
        { TimerProbe::tickOffset(3, 10), 20, 5 },  // 0.3 s is tick 6 of 20 per second
        { 0.32, 20, 6 },                           // first tick at or after is 0.35 s
        { 0.96, 20, 19 },                          // rolls over to the next second
        { TimerProbe::tickOffset(12, 10), 20, 23 }, // 1.2 s is tick 24
        { 1.2, 0.5f, 0 },                           // next tick of one every 2 s is at 2 s
        { 4.0, 0.5f, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimerProbe::indexBeforeOffset(c.offset, c.rate), c.indexBefore) << c.offset;
}

TEST(Timer, StopFromTickEndsLoopAndCleansUp)
{
    TimerProbe timer(200, 3);
    timer.start();
    ASSERT_EQ(timer.join(), 0);
    EXPECT_EQ(timer.m_tickStarts.size(), 3u);
    EXPECT_EQ(timer.m_overruns.size(), 3u);
    EXPECT_TRUE(timer.m_cleanedUp);
    EXPECT_FALSE(timer.m_isRunning);
}

TEST(Timer, LongTickSkipsGridPlaces)
{
    // A first tick of 2.5 periods overruns by 2; the next one waits for the
    // third grid place instead of catching up.
    TimerProbe timer(5, 2, std::chrono::milliseconds(500));
    timer.start();
    ASSERT_EQ(timer.join(), 0);
    ASSERT_EQ(timer.m_overruns.size(), 2u);
    // A loaded machine can only make the tick longer, never shorter.
    EXPECT_GE(timer.m_overruns[0], 2);
    EXPECT_GE(timer.m_tickStarts[1], 0.2 * (timer.m_overruns[0] + 1) - 1e-3);
}

TEST(Timer, RatesBelowOneTickASecondRunAndNonPositiveOnesAreRefused)
{
    TimerProbe slow(0.9f, 2);
    slow.start();
    ASSERT_EQ(slow.join(), 0);
    ASSERT_EQ(slow.m_tickStarts.size(), 2u);
    // A loaded machine can only make the wait longer.
    EXPECT_GE(slow.m_tickStarts[1], double(1.0f / 0.9f) - 1e-3);

    for (const float rate : { 0.0f, -1.0f, NAN, INFINITY, 1e-45f })
        EXPECT_THROW(TimerProbe(rate, 1), std::invalid_argument) << rate;

    // A rate that becomes unusable while running ends the loop.
    class Stalling : public TimerProbe {
    public:
        Stalling() : TimerProbe(100, 0) { }
        void tick() override
        {
            TimerProbe::tick();
            m_ticksPerSecond = 0;
        }
    } stalling;
    stalling.start();
    ASSERT_EQ(stalling.join(), 0);
    EXPECT_EQ(stalling.m_tickStarts.size(), 1u);
    EXPECT_TRUE(stalling.m_cleanedUp);
}

} // namespace
