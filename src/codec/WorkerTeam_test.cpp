#include "WorkerTeam.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace {

// Each round wakes every worker once with its own index, and run returns
// only after the last of them has finished.
TEST(WorkerTeam, EveryWorkerRunsOncePerRound)
{
    WorkerTeam team;
    std::array<std::atomic<int>, WorkerTeam::kWorkers> calls{};
    for (int round = 1; round <= 200; ++round) {
        std::atomic<int> running{0};
        auto job = [&](int worker) {
            running.fetch_add(1);
            calls[size_t(worker)].fetch_add(1);
            running.fetch_sub(1);
        };
        team.run(job);
        ASSERT_EQ(running.load(), 0);
        for (const auto& count : calls)
            ASSERT_EQ(count.load(), round);
    }
}

}
