#include "WorkerTeam.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <new>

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

namespace {

// A job that throws fails its round; the team serves the next one.
TEST(WorkerTeam, ThrowingJobFailsOnlyItsRound)
{
    WorkerTeam team;
    std::atomic<int> calls{0};
    auto failing = [&](int worker) {
        calls.fetch_add(1);
        if (worker == 1)
            throw std::bad_alloc();
    };
    EXPECT_FALSE(team.run(failing));
    EXPECT_EQ(calls.load(), WorkerTeam::kWorkers);
    auto fine = [&](int) { calls.fetch_add(1); };
    EXPECT_TRUE(team.run(fine));
    EXPECT_EQ(calls.load(), 2 * WorkerTeam::kWorkers);
}

}
