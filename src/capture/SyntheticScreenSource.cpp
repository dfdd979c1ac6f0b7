/*
 * Generates numbered test pictures whose content depends only on pattern, size, cursor flag and
 * frame index. Each read() waits for the pacer, draws the background and then the optional arrow
 * into a new image, and advances the index. The separate cursor object is built once and shared by
 * all screen frames.
 */
#include "SyntheticScreenSource.h"

#include "QVXImage.h"

#include <algorithm>

namespace QVXCapture {

namespace {

constexpr uint32_t s_cursorSize = 12;

void putPixel(uint8_t* pixel, uint8_t blue, uint8_t green, uint8_t red)
{
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
    pixel[3] = 0xFF;
}

bool isArrowPixel(uint32_t dx, uint32_t dy)
{
    // Row dy holds dy + 1 pixels, which makes a triangle with its tip at (0, 0).
    return dx <= dy && dy < s_cursorSize;
}

uint8_t arrowShade(uint32_t dx, uint32_t dy)
{
    // Black on the left edge, the diagonal and the bottom row; white inside.
    return dx == 0 || dx == dy || dy + 1 == s_cursorSize ? 0x00 : 0xFF;
}

// The arrow on its own, transparent around it, its tip the hotspot.
std::shared_ptr<CursorImageInfo> makeArrowCursor()
{
    auto image = std::make_shared<QVXImage>(s_cursorSize, s_cursorSize, kQVXPixelFormatBGRA, 4, nullptr);
    for (uint32_t dy = 0; dy < s_cursorSize; ++dy)
        for (uint32_t dx = 0; dx < s_cursorSize; ++dx)
            if (isArrowPixel(dx, dy))
                putPixel(image->m_data + dy * image->getNumRowBytes() + dx * 4, arrowShade(dx, dy), arrowShade(dx, dy),
                         arrowShade(dx, dy));
    auto cursor = std::make_shared<CursorImageInfo>();
    cursor->image = std::move(image);
    // The identifier stays the same for every frame, so ScreenInput sees an unchanged cursor after
    // the first one.
    cursor->identifier = 1;
    cursor->isVisible = true;
    cursor->isOnScreen = true;
    return cursor;
}

} // namespace

SyntheticScreenSource::SyntheticScreenSource(Pattern pattern, uint32_t width, uint32_t height, double frameRate,
                                             bool drawCursor, bool paced,
                                             std::shared_ptr<SyntheticClock> clock)
    : m_pattern(pattern)
    , m_width(width)
    , m_height(height)
    , m_drawCursor(drawCursor)
    , m_cursor(makeArrowCursor())
    , m_pacer(paced, frameRate > 0 ? 1.0 / frameRate : 0, std::move(clock))
{
}

bool SyntheticScreenSource::open()
{
    // Zero sizes are refused here because m_width - left - 1 in drawCursor() would wrap around at
    // width 0.
    return m_width > 0 && m_height > 0;
}

bool SyntheticScreenSource::read(VideoFrame& frame)
{
    // An interrupted wait leaves both the frame and the index untouched.
    if (!m_pacer.waitForNext())
        return false;
    auto image = std::make_shared<QVXImage>(m_width, m_height, kQVXPixelFormatBGRA, 4, nullptr);
    drawBackground(image->m_data, image->getNumRowBytes());
    if (m_drawCursor)
        drawCursor(image->m_data, image->getNumRowBytes());
    frame.image = std::move(image);
    frame.framePeriods = 1;
    frame.captureTime = m_pacer.due();
    frame.cursor = m_pattern == Pattern::Screen ? m_cursor : nullptr;
    ++m_frameIndex;
    return true;
}

void SyntheticScreenSource::interrupt()
{
    m_pacer.interrupt();
}

// Diagonal bands that move with every frame; the camera's bands run the other way.
void SyntheticScreenSource::drawBackground(uint8_t* pixels, uint32_t rowBytes) const
{
    const auto shift = static_cast<uint32_t>(m_frameIndex * 3);
    const bool camera = m_pattern == Pattern::Camera;
    for (uint32_t y = 0; y < m_height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < m_width; ++x) {
            // The camera's subtraction may wrap below zero, which does no harm: the low byte and
            // the 64-pixel stripes both repeat in step with 2^32. At x 0, y 1, shift 0 the band is
            // 0xFFFFFFFF, giving blue 255 and red 0xC0.
            const uint32_t band = camera ? x - y - shift : x + y + shift;
            putPixel(row + x * 4, static_cast<uint8_t>(band), static_cast<uint8_t>(y * 255 / m_height),
                     static_cast<uint8_t>(band / 64 % 2 ? 0xC0 : 0x40));
        }
    }
}

// An arrow, white with a black edge, gliding across the picture.
void SyntheticScreenSource::drawCursor(uint8_t* pixels, uint32_t rowBytes) const
{
    // The remainder keeps the whole arrow inside the picture. At width 48 the range is 36, so
    // frame 6 gives 42 % 36 = 6. A picture no wider than the arrow pins it to the left edge.
    const uint32_t left = m_width > s_cursorSize ? static_cast<uint32_t>(m_frameIndex * 7 % (m_width - s_cursorSize)) : 0;
    const uint32_t top = m_height > s_cursorSize ? static_cast<uint32_t>(m_frameIndex * 5 % (m_height - s_cursorSize)) : 0;
    // These limits only cut the arrow when the picture is smaller than it is.
    for (uint32_t dy = 0; dy < std::min(s_cursorSize, m_height - top); ++dy) {
        for (uint32_t dx = 0; dx <= std::min(dy, m_width - left - 1); ++dx) {
            const uint8_t shade = arrowShade(dx, dy);
            putPixel(pixels + static_cast<size_t>(top + dy) * rowBytes + (left + dx) * 4, shade, shade, shade);
        }
    }
}

} // namespace QVXCapture
