/*
 * Checks the averaging with fed-in samples, the reading of /proc with real work, and the parsing
 * of release names. The averaging test has to allow for the sample that the constructor takes,
 * whose value is unknown.
 */
#include "CPUMonitor.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CPUMonitor, ReportsMeansOverTheSamplesTakenUpToTheLastFour)
{
    CPUMonitor monitor;
    std::vector<std::pair<float, float>> reports;
    monitor.setObserver([&](float own, float others) { reports.emplace_back(own, others); });
    const float samples[][2] = {{10, 100}, {20, 200}, {30, 300}, {40, 400}, {50, 500}};
    for (const auto& sample : samples)
        monitor.recordSample(sample[0], sample[1]);
    ASSERT_EQ(reports.size(), 5u);
    // The first slot holds the sample taken at construction: means grow over 2, 3, then 4 slots.
    EXPECT_FLOAT_EQ(reports[1].first * 3 - reports[0].first * 2, 20);
    // A mean times its slot count is the sum again, so subtracting the earlier sum leaves the
    // newest sample.
    EXPECT_FLOAT_EQ(reports[2].first * 4 - reports[1].first * 3, 30);
    // The fourth sample overwrites the construction slot: (10 + 20 + 30 + 40) / 4 = 25.
    EXPECT_FLOAT_EQ(reports[3].first, 25);
    EXPECT_FLOAT_EQ(reports[3].second, 250);
    // Now 50 has replaced 10: (50 + 20 + 30 + 40) / 4 = 35.
    EXPECT_FLOAT_EQ(reports[4].first, 35);
    EXPECT_FLOAT_EQ(reports[4].second, 350);
}

TEST(CPUMonitor, MeasuresItsOwnWorkFromProc)
{
    CPUMonitor monitor;
    EXPECT_GT(monitor.osVersion(), 2.0f);
    float own = -1;
    float others = -1;
    monitor.setObserver([&](float myUsage, float otherUsage) {
        own = myUsage;
        others = otherUsage;
    });
    // Volatile keeps the compiler from dropping the loop.
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i)
        sink = sink + i * 0.5;
    monitor.takeSample();
    // Both started at -1, so these also fail if no report came.
    EXPECT_GE(own, 0.0f);
    EXPECT_GE(others, 0.0f);
}

TEST(CPUMonitor, KernelReleaseBecomesMajorAndMinor)
{
    const std::pair<const char*, float> cases[] = {
        {"6.1.0-18-amd64", 6.1f}, {"16.7.0", 16.7f}, {"5", 5.0f}, {"", 0.0f}, {"weird", 0.0f}};
    for (const auto& [release, number] : cases)
        EXPECT_FLOAT_EQ(CPUMonitor::kernelReleaseNumber(QString::fromLatin1(release)), number) << release;
}
