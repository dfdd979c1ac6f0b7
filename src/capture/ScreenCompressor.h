#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class FenwaH263;
class QVXImage;

namespace QVXCapture {

// Compresses 'BGRA' screen frames of one size into QVX2 samples, every one a key frame so that
// any sample decodes on its own.
class ScreenCompressor {
public:
    ScreenCompressor(uint32_t width, uint32_t height);
    ~ScreenCompressor();
    ScreenCompressor(const ScreenCompressor&) = delete;
    ScreenCompressor& operator=(const ScreenCompressor&) = delete;

    // None when the image is not of the compressor's size or the codec fails.
    std::shared_ptr<const std::vector<uint8_t>> compress(const QVXImage& image);

private:
    const uint8_t* tightlyPacked(const QVXImage& image);

    const uint32_t m_width;
    const uint32_t m_height;
    std::unique_ptr<FenwaH263> m_codec;
    std::vector<uint8_t> m_encodeBuffer;
    std::vector<uint8_t> m_packedRows; // frames whose rows carry padding, without it
};

} // namespace QVXCapture
