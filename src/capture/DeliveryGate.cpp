/*
 * Admits deliveries while open and keeps the clock of open time. Input threads pair enter with
 * leave; pause and stop block until m_inFlight is zero, so a thread must not call them from inside
 * its own delivery.
 */
#include "DeliveryGate.h"

#include <algorithm>

namespace QVXCapture {

DeliveryGate::Entry DeliveryGate::enter(uint64_t& openingsSeen)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_paused || m_stopped; });
    if (m_stopped)
        return Entry::Stopped;
    // A counter that starts at 0 is behind after the first opening too, so the first entry reports
    // Reopened.
    if (openingsSeen != m_openings) {
        openingsSeen = m_openings;
        return Entry::Reopened;
    }
    ++m_inFlight;
    return Entry::Deliver;
}

void DeliveryGate::leave()
{
    std::lock_guard lock(m_mutex);
    --m_inFlight;
    ++m_delivered;
    m_changed.notify_all();
}

void DeliveryGate::open()
{
    std::lock_guard lock(m_mutex);
    // Adds the stretch that the last pause ended; before the first opening there is none.
    if (m_paused && m_openings > 0)
        m_openBefore += m_closedAt - m_openedAt;
    m_openedAt = std::chrono::steady_clock::now();
    m_paused = false;
    ++m_openings;
    m_changed.notify_all();
}

void DeliveryGate::pause()
{
    std::unique_lock lock(m_mutex);
    // A repeated pause keeps the first closing time.
    if (!m_paused)
        m_closedAt = std::chrono::steady_clock::now();
    m_paused = true;
    m_changed.wait(lock, [this] { return m_inFlight == 0; });
}

void DeliveryGate::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_inFlight == 0; });
}

double DeliveryGate::recordingTime(std::chrono::steady_clock::time_point instant)
{
    std::lock_guard lock(m_mutex);
    if (m_openings == 0)
        return 0;
    if (m_paused)
        instant = std::min(instant, m_closedAt);
    // Open for 10 s, paused for 5, then 3 s on: 10 + 3 = 13. An instant within that pause gives
    // 10.
    const auto sinceOpening = std::max(instant - m_openedAt, std::chrono::steady_clock::duration::zero());
    return std::chrono::duration<double>(m_openBefore + sinceOpening).count();
}

bool DeliveryGate::precedesOpening(std::chrono::steady_clock::time_point instant)
{
    std::lock_guard lock(m_mutex);
    return m_openings == 0 || instant < m_openedAt;
}

uint64_t DeliveryGate::deliveredCount()
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

void DeliveryGate::waitForDeliveryAfter(uint64_t seen, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // Stopping also ends the wait, since no further delivery may come.
    m_changed.wait_until(lock, deadline, [&] { return m_delivered > seen || m_stopped; });
}

} // namespace QVXCapture
