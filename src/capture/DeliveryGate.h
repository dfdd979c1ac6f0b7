#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QVXCapture {

// Lets the inputs' threads deliver events only while the recorder records. Closing it waits
// for deliveries under way, so that nothing reaches a handler once it is told of a pause.
class DeliveryGate {
public:
    enum class Entry { Deliver, Reopened, Stopped };
    // Blocks while paused. Deliver must be followed by leave(). Reopened: the gate has opened
    // (the start, the end of a pause) since the caller's last entry, which `openingsSeen`
    // records; the caller has not entered and may try again.
    Entry enter(uint64_t& openingsSeen);
    void leave();

    void open();
    void pause();
    void stop();

    // The recording clock every input places its pieces by: seconds the gate has stood open
    // up to `instant`, pauses left out. An instant before the latest opening counts as that
    // opening; one after the gate closed, as the closing.
    double recordingTime(std::chrono::steady_clock::time_point instant);
    // Whether `instant` lies before the latest opening (before the start, or in a pause).
    bool precedesOpening(std::chrono::steady_clock::time_point instant);

    uint64_t deliveredCount();
    // Waits until more than `seen` deliveries have ended, or the deadline passes.
    void waitForDeliveryAfter(uint64_t seen, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_paused = true;
    bool m_stopped = false;
    uint64_t m_openings = 0;
    int m_inFlight = 0;
    uint64_t m_delivered = 0;
    std::chrono::steady_clock::duration m_openBefore{}; // open time before the latest opening
    std::chrono::steady_clock::time_point m_openedAt;
    std::chrono::steady_clock::time_point m_closedAt;
};

} // namespace QVXCapture
