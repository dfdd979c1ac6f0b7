/*
 * Bounds how far participants' media times drift apart by blocking those too far ahead until the
 * slowest moves or leaves.
 */
#include "SyntheticClock.h"

#include <algorithm>

namespace QVXCapture {

namespace {

constexpr double s_allowedLead = 0.1;

} // namespace

int SyntheticClock::join()
{
    std::lock_guard lock(m_mutex);
    m_times[m_nextParticipant] = 0;
    return m_nextParticipant++;
}

bool SyntheticClock::advance(int participant, double seconds)
{
    std::unique_lock lock(m_mutex);
    const auto own = m_times.find(participant);
    if (own == m_times.end())
        return false;
    own->second += seconds;
    // This step may have raised the slowest time, so others must check again before this one
    // waits.
    m_moved.notify_all();
    // Membership is tested first because isAhead() looks the participant up with at(), which
    // throws once leave() has erased it.
    m_moved.wait(lock, [&] { return !m_times.contains(participant) || !isAhead(participant); });
    return m_times.contains(participant);
}

void SyntheticClock::leave(int participant)
{
    std::lock_guard lock(m_mutex);
    m_times.erase(participant);
    // Wakes the leaver's own advance() as well as those held back by its time.
    m_moved.notify_all();
}

bool SyntheticClock::isAhead(int participant) const
{
    const auto slowest = std::min_element(m_times.begin(), m_times.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    return m_times.at(participant) > slowest->second + s_allowedLead;
}

} // namespace QVXCapture
