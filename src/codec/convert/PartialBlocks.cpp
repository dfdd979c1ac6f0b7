#include "Converters.h"

#include <cstring>

namespace {

// Room for 16x8 pixels of up to four bytes, aligned so the vector converters
// take their aligned path on it.
struct alignas(16) ScratchBlock {
    uint8_t bytes[8 * 16 * 4];
};

}

void Partial_Encode_YUV(YUVEncoder converter, const uint8_t* pixels, int64_t rowBytes,
                        YUVBlock16x8* block, int width, int height, int bytesPerPixel)
{
    if (width == 16 && height == 8) {
        converter(pixels, rowBytes, block);
        return;
    }
    ScratchBlock scratch{};
    const int stride = 16 * bytesPerPixel;
    // Edge pixels are repeated only up to the border of the 4x4 sub-block
    // that holds them, which is all the transform looks at together.
    const int padColumns = (4 - width % 4) % 4;
    const int padRows = (4 - height % 4) % 4;
    for (int row = 0; row < height; ++row) {
        uint8_t* out = scratch.bytes + row * stride;
        std::memcpy(out, pixels + row * rowBytes, size_t(width * bytesPerPixel));
        const uint8_t* lastPixel = out + (width - 1) * bytesPerPixel;
        for (int column = width; column < width + padColumns; ++column)
            std::memcpy(out + column * bytesPerPixel, lastPixel, size_t(bytesPerPixel));
    }
    const uint8_t* lastRow = scratch.bytes + (height - 1) * stride;
    for (int k = 0; k < padRows; ++k)
        std::memcpy(scratch.bytes + (height + k) * stride, lastRow, size_t((width + padColumns) * bytesPerPixel));
    converter(scratch.bytes, stride, block);
}

void Partial_Decode_YUV(YUVDecoder converter, uint8_t* pixels, int64_t rowBytes,
                        const YUVBlock16x8* block, int width, int height, int bytesPerPixel)
{
    if (width == 16 && height == 8) {
        converter(pixels, rowBytes, block, 1);
        return;
    }
    ScratchBlock scratch{};
    const int stride = 16 * bytesPerPixel;
    converter(scratch.bytes, stride, block, 1);
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels + row * rowBytes, scratch.bytes + row * stride, size_t(width * bytesPerPixel));
}
