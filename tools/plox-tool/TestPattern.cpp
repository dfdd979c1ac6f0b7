/*
 * Draws the bars once, at construction, and builds every requested frame by copying them into a
 * second buffer and painting a square over the copy. The copy also erases the square of the
 * previous call. Position depends on the index alone, so frames can be requested in any order and
 * repeat exactly.
 */
#include "TestPattern.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ploxtool {

TestPattern::TestPattern(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_bars(static_cast<std::size_t>(width) * height * 4)
    , m_frame(m_bars.size())
{
    drawBars();
}

void TestPattern::drawBars()
{
    // B, G, R of the eight classic bars.
    constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars = {{
        {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
        {255, 0, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0},
    }};
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* row = &m_bars[static_cast<std::size_t>(y) * rowBytes()];
        for (int x = 0; x < m_width; ++x) {
            // Scales x to a bar index below 8: at width 1920 each bar is 240 pixels wide, and x =
            // 1919 gives 7.
            const auto& bar = kBars[static_cast<std::size_t>(x) * kBars.size() / m_width];
            // Runs from 192 in the top row to at most 254 at the bottom, so the square at 255
            // stands out even on the white bar.
            const auto shade = static_cast<std::uint8_t>(192 + 63 * y / m_height);
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = static_cast<std::uint8_t>(bar[c] * shade / 255);
            row[x * 4 + 3] = 255;
        }
    }
}

const std::uint8_t* TestPattern::frame(std::int64_t index)
{
    std::memcpy(m_frame.data(), m_bars.data(), m_bars.size());
    const int size = std::max(2, m_height / 5);
    const int travel = std::max(1, m_width - size);
    // For 1920x1080 the square is 216 wide and travel is 1704, so index 107 wraps to 1712 % 1704 =
    // 8.
    const int left = static_cast<int>((index * 16) % travel);
    const int top = static_cast<int>((index * 9) % std::max(1, m_height - size));
    drawSquare(left, top, size);
    return m_frame.data();
}

void TestPattern::drawSquare(int left, int top, int size)
{
    for (int y = top; y < std::min(top + size, m_height); ++y)
        std::memset(&m_frame[static_cast<std::size_t>(y) * rowBytes() + left * 4], 255,
                    static_cast<std::size_t>(std::min(size, m_width - left)) * 4);
}

} // namespace ploxtool
