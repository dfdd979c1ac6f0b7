/*
 * The default wait sleeps the full time without checking readiness.
 */
#include "MediaDataReadiness.h"

#include <thread>

void MediaDataReadiness::waitForReadinessChange(std::chrono::milliseconds atMost) const
{
    std::this_thread::sleep_for(atMost);
}
