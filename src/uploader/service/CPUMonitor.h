#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// Samples how busy this process and all others keep the processors, from
// /proc, and reports the means of the last four samples. Loads are per cent of
// one processor summed over processes, so a busy machine can pass 100.
class CPUMonitor
{
public:
    using Observer = std::function<void(float myUsage, float otherUsage)>;
    static constexpr int slotCount = 4;

    CPUMonitor();

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    void takeSample();
    // One sample of the two loads, as takeSample measures them.
    void recordSample(float myUsage, float otherUsage);

    float osVersion() const { return m_OSVersion; }
    // The kernel release as a number: "6.1.0-18-amd64" gives 6.1.
    static float kernelReleaseNumber(const QString& release);

private:
    struct Counters {
        std::uint64_t busyTicks = 0;
        std::uint64_t totalTicks = 0;
        std::uint64_t ownTicks = 0;
    };
    static std::optional<Counters> readCounters();

    int m_sampleNum = 0;
    int m_totalSamples = 0;
    Observer m_observer;
    float m_OSVersion = 0;
    std::array<float, slotCount> m_otherCPUUsage{};
    std::array<float, slotCount> m_myCPUUsage{};
    Counters m_previous;
    int m_processorCount;
};
