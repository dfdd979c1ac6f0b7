/*
 * Spaces pieces in one of three ways: on real time when paced, by the shared synthetic clock when
 * unpaced with one, and without any waiting when unpaced without one. A paced pacer ignores the
 * clock it is given and never joins it.
 */
#include "Pacer.h"

namespace QVXCapture {

Pacer::Pacer(bool paced, double periodSeconds, std::shared_ptr<SyntheticClock> clock)
    : m_paced(paced)
    , m_periodSeconds(periodSeconds)
    , m_period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(periodSeconds)))
    , m_clock(paced ? nullptr : std::move(clock))
    , m_participant(m_clock ? m_clock->join() : -1)
{
}

Pacer::~Pacer()
{
    if (m_clock)
        m_clock->leave(m_participant);
}

bool Pacer::waitForNext()
{
    if (m_clock)
        return m_clock->advance(m_participant, m_periodSeconds);
    std::unique_lock lock(m_mutex);
    if (m_paced) {
        const Clock::time_point now = Clock::now();
        // Adding the period to the last due time avoids drift. With a 100 ms period and a last due
        // time of 0, a call at 30 waits until 100, but a call at 150 is due at once and later
        // pieces count from 150.
        m_due = !m_started || m_due + m_period < now ? now : m_due + m_period;
        m_started = true;
        m_interrupted.wait_until(lock, m_due, [this] { return m_isInterrupted; });
    }
    return !m_isInterrupted;
}

std::optional<std::chrono::steady_clock::time_point> Pacer::due()
{
    std::lock_guard lock(m_mutex);
    if (!m_paced || !m_started)
        return std::nullopt;
    return m_due;
}

void Pacer::interrupt()
{
    if (m_clock)
        m_clock->leave(m_participant);
    std::lock_guard lock(m_mutex);
    m_isInterrupted = true;
    m_interrupted.notify_all();
}

} // namespace QVXCapture
