#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How often each AC-pair symbol (level byte * 16 + run) occurs when the
// frames of real screen captures are coded at one quantisation level.
class SymbolStatistics {
public:
    using Histogram = std::array<uint64_t, 4096>;

    // Decodes every frameStep-th frame of each capture to BGRA and counts the
    // symbols of every transform-coded plane at levels 2 to 14.
    void addCaptures(const std::vector<std::string>& paths, int frameStep);
    const Histogram& histogram(int level) const { return m_histograms[size_t(level)]; }

private:
    void addFrame(const uint8_t* bgra, int width, int height, int rowBytes);
    void addPlane(const uint8_t* plane);

    std::array<Histogram, 15> m_histograms{};
};
