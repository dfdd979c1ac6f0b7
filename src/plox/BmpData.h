/*
 * Holds a decoded image and its dimensions, fixed once constructed, with rows that may be longer
 * than width * 4.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace PLOX {

// A bitmap of 4-byte pixels: height rows of rowBytes bytes.
class BmpData {
public:
    // The caller must supply height * rowBytes bytes. The dimensions are stored as given, without
    // a check.
    BmpData(int32_t width, uint32_t height, int32_t rowBytes, std::vector<uint8_t> pixels)
        : m_width(width)
        , m_height(height)
        , m_rowBytes(rowBytes)
        , m_pixels(std::move(pixels))
    {
    }

    int32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    int32_t rowBytes() const { return m_rowBytes; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }

private:
    int32_t m_width;
    uint32_t m_height;
    int32_t m_rowBytes;
    std::vector<uint8_t> m_pixels;
};

} // namespace PLOX
