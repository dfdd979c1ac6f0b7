#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

namespace QVXCapture {

// Keeps unpaced synthetic sources in step: none may run more than a tenth of a second of media
// ahead of the slowest, as real devices stay in step with the wall clock.
class SyntheticClock {
public:
    // A new participant, at time 0.
    int join();
    // Moves the participant's media time on and waits until it is no longer ahead; false once
    // it has left.
    bool advance(int participant, double seconds);
    void leave(int participant);

private:
    bool isAhead(int participant) const;

    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::map<int, double> m_times;
    int m_nextParticipant = 0;
};

} // namespace QVXCapture
