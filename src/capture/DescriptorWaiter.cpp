#include "DescriptorWaiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace QVXCapture {

DescriptorWaiter::DescriptorWaiter()
    : m_interrupt(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DescriptorWaiter::~DescriptorWaiter()
{
    if (m_interrupt >= 0)
        close(m_interrupt);
}

bool DescriptorWaiter::waitReadable(int descriptor)
{
    if (m_interrupt < 0 || descriptor < 0)
        return false;
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {m_interrupt, POLLIN, 0}};
    while (true) {
        const int ready = poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watched[1].revents != 0)
            return false;
        return (watched[0].revents & POLLIN) != 0;
    }
}

// The counter is never read back, so it stays readable for every later wait.
void DescriptorWaiter::interrupt()
{
    const uint64_t one = 1;
    if (m_interrupt >= 0 && write(m_interrupt, &one, sizeof one) < 0) {
        // Only a full counter fails, and that one is readable already.
    }
}

} // namespace QVXCapture
