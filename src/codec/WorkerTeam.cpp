/*
 * Runs one job on all workers in rounds. The caller posts the job and raises the round number
 * under the mutex, wakes the workers and sleeps until the busy count falls to zero. Only one
 * thread may run rounds at a time, since they share a single job slot.
 */
#include "WorkerTeam.h"

WorkerTeam::WorkerTeam()
{
    for (int i = 0; i < kWorkers; ++i)
        m_threads[size_t(i)] = std::thread([this, i] { serve(i); });
}

WorkerTeam::~WorkerTeam()
{
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool WorkerTeam::runErased(void* job, Call call)
{
    {
        std::unique_lock lock(m_mutex);
        m_job = job;
        m_call = call;
        m_busy = kWorkers;
        m_failed = false;
        ++m_round;
    }
    m_wake.notify_all();
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    return !m_failed;
}

void WorkerTeam::serve(int worker)
{
    uint64_t served = 0;
    for (;;) {
        std::unique_lock lock(m_mutex);
        // The round number decides, not the wake-up: a worker that first gets here after round 1
        // was posted sees 1 against its 0 and serves.
        m_wake.wait(lock, [&] { return m_stopping || m_round != served; });
        if (m_stopping)
            return;
        served = m_round;
        void* job = m_job;
        const Call call = m_call;
        // The job runs unlocked, or the workers would take turns.
        lock.unlock();
        bool failed = false;
        try {
            call(job, worker);
        } catch (...) {
            failed = true;  // an exception must not end the program from a worker
        }
        lock.lock();
        m_failed = m_failed || failed;
        if (--m_busy == 0)
            m_done.notify_one();
    }
}
