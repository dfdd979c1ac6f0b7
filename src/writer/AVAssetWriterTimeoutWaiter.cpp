/*
 * Polls an input until it can take more data or the time-out has passed.
 */
#include "AVAssetWriterTimeoutWaiter.h"

bool AVAssetWriterTimeoutWaiter::waitForWriter(const MediaDataReadiness& input, double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kStep { 10 };
    constexpr unsigned kStepsBetweenClockReads = 10;

    if (input.isReadyForMoreMediaData())
        return true;
    const Clock::time_point start = Clock::now();
    const std::chrono::duration<double> timeout(timeoutSeconds);
    for (unsigned pass = 1;; ++pass) {
        input.waitForReadinessChange(kStep);
        // The time-out is judged before readiness, so an input that turns ready during an overdue
        // tenth wait still gets false.
        if (pass % kStepsBetweenClockReads == 0 && Clock::now() - start > timeout)
            return false;
        if (input.isReadyForMoreMediaData())
            return true;
    }
}
