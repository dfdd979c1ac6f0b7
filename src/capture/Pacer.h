#pragma once

#include "SyntheticClock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace QVXCapture {

// Spaces a synthetic source's pieces in real time, or, unpaced, lets them run as fast as the
// other sources of the same clock allow. After a stall (a pause) a paced source goes on from
// the present instead of catching up in a burst.
class Pacer {
public:
    Pacer(bool paced, double periodSeconds, std::shared_ptr<SyntheticClock> clock);
    ~Pacer();

    // Waits until the next piece is due; false once interrupted.
    bool waitForNext();
    void interrupt();
    // When the piece just waited for was due: its capture time. None unpaced, where pieces
    // follow the synthetic clock instead of real time.
    std::optional<std::chrono::steady_clock::time_point> due();

private:
    using Clock = std::chrono::steady_clock;

    const bool m_paced;
    const double m_periodSeconds;
    const Clock::duration m_period;
    const std::shared_ptr<SyntheticClock> m_clock;
    const int m_participant;
    Clock::time_point m_due;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_interrupted;
    bool m_isInterrupted = false;
};

} // namespace QVXCapture
