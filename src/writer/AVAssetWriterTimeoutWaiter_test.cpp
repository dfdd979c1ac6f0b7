/*
 * Checks the waiter's answers and its exact number of waits against CountingInput, whose readiness
 * depends on how often it was waited on, not on time.
 */
#include "AVAssetWriterTimeoutWaiter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Becomes ready after a given number of waits.
class CountingInput : public MediaDataReadiness {
public:
    explicit CountingInput(int readyAfterWaits)
        : m_readyAfterWaits(readyAfterWaits)
    {
    }
    // A negative threshold means never ready.
    bool isReadyForMoreMediaData() const override { return m_readyAfterWaits >= 0 && m_waits >= m_readyAfterWaits; }
    void waitForReadinessChange(std::chrono::milliseconds atMost) const override
    {
        ++m_waits;
        std::this_thread::sleep_for(atMost);
    }
    int waits() const { return m_waits; }

private:
    // Counted in a const method, hence mutable.
    int m_readyAfterWaits;
    mutable int m_waits = 0;
};

TEST(AVAssetWriterTimeoutWaiter, ReadyInputAnswersAtOnceWithoutWaiting)
{
    CountingInput input(0);
    EXPECT_TRUE(AVAssetWriterTimeoutWaiter::waitForWriter(input, 1.0));
    EXPECT_EQ(input.waits(), 0);
}

TEST(AVAssetWriterTimeoutWaiter, ZeroTimeOutStillPollsNinePasses)
{
    struct Case {
        int readyAfterWaits;
        bool expected;
        int waits;
    };
    // Ready after 9 waits is seen on the ninth pass, before the clock is read. Ready after 10
    // comes too late, since the tenth pass checks the time-out first.
    for (const Case c : { Case { 9, true, 9 }, Case { 10, false, 10 }, Case { -1, false, 10 } }) {
        CountingInput input(c.readyAfterWaits);
        EXPECT_EQ(AVAssetWriterTimeoutWaiter::waitForWriter(input, 0.0), c.expected) << c.readyAfterWaits;
        EXPECT_EQ(input.waits(), c.waits) << c.readyAfterWaits;
    }
}

TEST(AVAssetWriterTimeoutWaiter, InputThatNeverBecomesReadyTimesOutAfterTheTimeOut)
{
    CountingInput input(-1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AVAssetWriterTimeoutWaiter::waitForWriter(input, 0.3));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed.count(), 0.3);
    // False is returned only on a pass divisible by ten.
    EXPECT_EQ(input.waits() % 10, 0);
}

} // namespace
