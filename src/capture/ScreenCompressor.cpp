/*
 * Turns one BGRA image at a time into a key-frame sample. The constructor sizes the codec and the
 * encode buffer once for a fixed frame size. compress() then checks the image, has tightlyPacked()
 * remove row padding, encodes into the reused buffer and hands out a copy.
 */
#include "ScreenCompressor.h"

#include "FenwaH263.h"
#include "QVXImage.h"

#include <cstring>

namespace QVXCapture {

namespace {

// The codec's quality levels and look-ahead, as the QVX2 track compresses frames.
constexpr int32_t kQuantizationHi = 2;
constexpr int32_t kQuantizationLo = 8;
constexpr bool kRequiresUpcomingFrame = true;

} // namespace

ScreenCompressor::ScreenCompressor(uint32_t width, uint32_t height)
    : m_width(width)
    , m_height(height)
    , m_codec(std::make_unique<FenwaH263>(kQuantizationHi, kQuantizationLo, kRequiresUpcomingFrame))
    , m_encodeBuffer(static_cast<size_t>(
          FenwaH263::requiredEncodeBufferSize(static_cast<int32_t>(width), static_cast<int32_t>(height))))
{
    m_codec->init(static_cast<int32_t>(width), static_cast<int32_t>(height), int64_t{width} * 4, ::kPixelFormatBGRA);
}

ScreenCompressor::~ScreenCompressor() = default;

std::shared_ptr<const std::vector<uint8_t>> ScreenCompressor::compress(const QVXImage& image)
{
    // Both buffers and the codec are set up for one size and four bytes a pixel, so another image
    // is refused before it reaches them.
    if (image.m_data == nullptr || image.m_width != m_width || image.m_height != m_height ||
        image.m_bytesPerPixel != 4 || image.m_pixelFormat != kQVXPixelFormatBGRA)
        return nullptr;
    const uint64_t frameSize = uint64_t{m_width} * m_height * 4;
    const int32_t size =
        m_codec->compressFrame(nullptr, frameSize, tightlyPacked(image), m_encodeBuffer.data(), m_encodeBuffer.size());
    // Takes effect on the following call, so it is requested even when this frame failed.
    m_codec->forceNextFrameToBeAKeyframe();
    if (size <= 0)
        return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(m_encodeBuffer.begin(), m_encodeBuffer.begin() + size);
}

// The codec reads rows of exactly width x 4 bytes.
const uint8_t* ScreenCompressor::tightlyPacked(const QVXImage& image)
{
    const size_t rowBytes = size_t{m_width} * 4;
    if (image.getNumRowBytes() == rowBytes)
        return image.m_data;
    // The copy stays valid until the next padded frame overwrites it. At width 48 each row keeps
    // 192 bytes.
    m_packedRows.resize(rowBytes * m_height);
    for (uint32_t y = 0; y < m_height; ++y)
        std::memcpy(&m_packedRows[y * rowBytes], image.m_data + size_t{y} * image.getNumRowBytes(), rowBytes);
    return m_packedRows.data();
}

} // namespace QVXCapture
