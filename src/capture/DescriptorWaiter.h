#pragma once

namespace QVXCapture {

// Waits for a descriptor to become readable until another thread interrupts the wait, so that
// a device that delivers nothing can never keep a recording from stopping.
class DescriptorWaiter {
public:
    DescriptorWaiter();
    DescriptorWaiter(const DescriptorWaiter&) = delete;
    DescriptorWaiter& operator=(const DescriptorWaiter&) = delete;
    ~DescriptorWaiter();

    // True once the descriptor is readable; false when interrupted (now or before) or on error.
    bool waitReadable(int descriptor);
    // Ends every wait, current and later; safe from any thread.
    void interrupt();

private:
    int m_interrupt = -1;
};

} // namespace QVXCapture
