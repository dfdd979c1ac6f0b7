#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The codec's four worker threads, started once and woken for every frame:
// starting threads per frame cost more than a small frame's coding.
class WorkerTeam {
public:
    static constexpr int kWorkers = 4;

    WorkerTeam();
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // Calls job(i) on worker i for every worker; returns once all are done.
    // False when a job threw (memory ran out, say): the workers live on and
    // the caller treats the round as failed.
    template <typename Job>
    bool run(Job& job)
    {
        return runErased(&job, [](void* erased, int worker) { (*static_cast<Job*>(erased))(worker); });
    }

private:
    using Call = void (*)(void*, int);
    bool runErased(void* job, Call call);
    void serve(int worker);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    uint64_t m_round = 0;
    int m_busy = 0;
    bool m_failed = false;
    bool m_stopping = false;
    void* m_job = nullptr;
    Call m_call = nullptr;
    std::array<std::thread, kWorkers> m_threads;
};
