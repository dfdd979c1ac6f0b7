/*
 * Checks the order of the thread's calls, the answers of join and the scheduling helpers. Recorder
 * writes its fields on the new thread and the test reads them only after join, which orders the
 * accesses without a lock.
 */
#include "Thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sched.h>
#include <string>
#include <thread>

namespace {

class Recorder : public Thread {
public:
    // Normal scheduling at priority 0 needs no special rights.
    Recorder() : Thread(0, SCHED_OTHER) {}
    void run() override
    {
        m_runThread = std::this_thread::get_id();
        m_events += "run ";
    }
    void cleanup() override { m_events += "cleanup"; }

    std::thread::id m_runThread;
    std::string m_events;
};

TEST(Thread, RunsThenCleansUpOnItsOwnThread)
{
    Recorder recorder;
    recorder.start();
    EXPECT_EQ(recorder.join(), 0);
    EXPECT_EQ(recorder.m_events, "run cleanup");
    // Compares against the test's own thread, which would match if run had been called directly.
    EXPECT_NE(recorder.m_runThread, std::this_thread::get_id());
    // No thread to wait for any more: answered, not undefined.
    EXPECT_EQ(recorder.join(), ESRCH);
}

TEST(Thread, JoinWithoutStartAnswersNoSuchThread)
{
    Recorder recorder;
    EXPECT_EQ(recorder.join(), ESRCH);
    EXPECT_EQ(recorder.m_events, "");
}

TEST(Thread, SchedulingQueries)
{
    // Holds only when the tests themselves are started under the normal policy.
    EXPECT_EQ(Thread::getCurrentPthreadPolicy(), SCHED_OTHER);
    EXPECT_EQ(Thread::getCurrentPthreadPriority(), 0);
    EXPECT_EQ(Thread::getCurrentMinPthreadPriority(), sched_get_priority_min(SCHED_OTHER));
    EXPECT_EQ(Thread::getMaxPthreadPriority(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    EXPECT_EQ(Thread::setCurrentPthreadPriority(0), 0);
    // The normal policy has only priority 0; the failure comes back as a code.
    EXPECT_NE(Thread::setCurrentPthreadPriority(50), 0);
}

} // namespace
