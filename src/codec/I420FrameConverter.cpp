/*
 * Converts packed pixels to I420 planes in blocks of 16x8, each going through an intermediate YUV
 * block: the format's encoder fills it and the writer spreads it over the three planes. Whole
 * blocks are written straight to the destination. Blocks cut off by the right or bottom edge take
 * a detour through small scratch planes, because the writer puts out a full block.
 */
#include "I420FrameConverter.h"

#include "BlockFunctionTable.h"
#include "Converters.h"
#include "ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kBlockWidth = 16;
constexpr int kBlockHeight = 8;

// Fails at construction, both for a format without a table row and for a row without an encoder,
// so convert() needs no null check.
YUVEncoder blockEncoder(_PixelFormat format)
{
    const BlockFunctionRow* row = findBlockFunctionRow(format);
    const YUVEncoder encoder = row ? row->encoder(currentProcessorClass()) : nullptr;
    if (!encoder)
        throw std::invalid_argument("I420FrameConverter: no block converter for pixel format "
                                    + std::to_string(format));
    return encoder;
}

I420Planes planesAt(const I420Planes& planes, int left, int top)
{
    // Chroma has half the resolution both ways, and block origins are even, so the halves are
    // exact: left 16, top 8 moves chroma by 8 columns and 4 rows.
    return {planes.y + top * planes.yStride + left, planes.u + top / 2 * planes.chromaStride + left / 2,
            planes.v + top / 2 * planes.chromaStride + left / 2, planes.yStride, planes.chromaStride};
}

void copyRows(const uint8_t* from, int64_t fromStride, uint8_t* to, int64_t toStride, int length, int rows)
{
    for (int row = 0; row < rows; ++row)
        std::memcpy(to + row * toStride, from + row * fromStride, size_t(length));
}

int evenSize(int size)
{
    // 5 becomes 6 and 4 stays 4; sizes here are not negative.
    return size + size % 2;
}

}

I420FrameConverter::I420FrameConverter(_PixelFormat format)
    : m_encoder(blockEncoder(format))
    , m_writer(has_sse2() ? YUVBlockToI420_SSE2 : YUVBlockToI420)
    , m_bytesPerPixel(pixelFormatBytesPerPixel(format))
{
}

void I420FrameConverter::convert(const uint8_t* pixels, int64_t rowBytes, int width, int height,
                                 const I420Planes& planes) const
{
    alignas(16) YUVBlock16x8 block;
    for (int top = 0; top < height; top += kBlockHeight) {
        const uint8_t* row = pixels + top * rowBytes;
        const int blockHeight = std::min(kBlockHeight, height - top);
        for (int left = 0; left < width; left += kBlockWidth) {
            const uint8_t* blockPixels = row + left * m_bytesPerPixel;
            const int blockWidth = std::min(kBlockWidth, width - left);
            if (blockWidth < kBlockWidth || blockHeight < kBlockHeight) {
                convertEdgeBlock(blockPixels, rowBytes, blockWidth, blockHeight, planesAt(planes, left, top));
                continue;
            }
            m_encoder(blockPixels, rowBytes, &block);
            m_writer(&block, planesAt(planes, left, top));
        }
    }
}

// The partial converter repeats the last column and row at least once,
// which is the pair an odd size's last chroma sample is the mean of.
void I420FrameConverter::convertEdgeBlock(const uint8_t* pixels, int64_t rowBytes, int width, int height,
                                          const I420Planes& planes) const
{
    alignas(16) YUVBlock16x8 block;
    alignas(16) uint8_t y[kBlockWidth * kBlockHeight];
    alignas(16) uint8_t u[kBlockWidth * kBlockHeight / 4];
    alignas(16) uint8_t v[kBlockWidth * kBlockHeight / 4];
    Partial_Encode_YUV(m_encoder, pixels, rowBytes, &block, width, height, m_bytesPerPixel);
    m_writer(&block, {y, u, v, kBlockWidth, kBlockWidth / 2});
    // Rounding up keeps the last chroma sample of an odd size: a block 5 wide yields 6 luma and 3
    // chroma columns. The destination needs room for this, so a picture 37 wide takes 38 luma and
    // 19 chroma columns.
    const int evenWidth = evenSize(width);
    const int evenHeight = evenSize(height);
    copyRows(y, kBlockWidth, planes.y, planes.yStride, evenWidth, evenHeight);
    copyRows(u, kBlockWidth / 2, planes.u, planes.chromaStride, evenWidth / 2, evenHeight / 2);
    copyRows(v, kBlockWidth / 2, planes.v, planes.chromaStride, evenWidth / 2, evenHeight / 2);
}
