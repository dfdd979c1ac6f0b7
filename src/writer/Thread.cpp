/*
 * Runs a subclass's work on a POSIX thread. start passes the object to sThreadFunc, which applies
 * the wanted scheduling to its own thread and then calls run and cleanup in that order, while join
 * waits for both to end. The static helpers read the calling thread's scheduling or ask the system
 * for a policy's priority range.
 */
#include "Thread.h"

#include <cerrno>
#include <sched.h>
#include <stdexcept>

namespace {

struct Scheduling {
    int policy = 0;
    sched_param param {};
};

Scheduling currentScheduling()
{
    Scheduling scheduling;
    if (pthread_getschedparam(pthread_self(), &scheduling.policy, &scheduling.param) != 0)
        throw std::runtime_error("Error in pthread_getschedparam");
    return scheduling;
}

} // namespace

Thread::Thread(int priority, int policy)
    : m_priority(priority)
    , m_policy(policy)
{
}

void Thread::start()
{
    m_started = pthread_create(&m_thread, nullptr, &Thread::sThreadFunc, this) == 0;
}

int Thread::join()
{
    if (!m_started)
        return ESRCH;
    // Cleared first, because joining the same thread twice is undefined; a second call then
    // answers ESRCH.
    m_started = false;
    return pthread_join(m_thread, nullptr);
}

void* Thread::sThreadFunc(void* thread)
{
    auto* self = static_cast<Thread*>(thread);
    sched_param param {};
    param.sched_priority = self->m_priority;
    // The result is not checked, so if the system refuses the change, run still starts with the
    // scheduling the thread already had.
    pthread_setschedparam(pthread_self(), self->m_policy, &param);
    self->run();
    self->cleanup();
    return nullptr;
}

int Thread::getCurrentPthreadPolicy()
{
    return currentScheduling().policy;
}

int Thread::getCurrentPthreadPriority()
{
    return currentScheduling().param.sched_priority;
}

int Thread::setCurrentPthreadPriority(int priority)
{
    // The call below sets policy and priority together, so the current policy is read first and
    // handed back unchanged.
    Scheduling scheduling = currentScheduling();
    scheduling.param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), scheduling.policy, &scheduling.param);
}

int Thread::getMinPthreadPriority(int policy)
{
    return sched_get_priority_min(policy);
}

int Thread::getMaxPthreadPriority(int policy)
{
    return sched_get_priority_max(policy);
}

int Thread::getCurrentMinPthreadPriority()
{
    return getMinPthreadPriority(getCurrentPthreadPolicy());
}

int Thread::getCurrentMaxPthreadPriority()
{
    return getMaxPthreadPriority(getCurrentPthreadPolicy());
}
