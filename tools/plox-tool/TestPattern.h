#pragma once

#include <cstdint>
#include <vector>

namespace ploxtool {

// A deterministic moving picture in BGRA: colour bars with a white square
// that crosses the frame, so every frame differs from the last.
class TestPattern {
public:
    TestPattern(int width, int height);

    // Valid until the next call.
    const std::uint8_t* frame(std::int64_t index);
    int rowBytes() const { return m_width * 4; }

private:
    void drawBars();
    void drawSquare(int left, int top, int size);

    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_bars;
    std::vector<std::uint8_t> m_frame;
};

} // namespace ploxtool
