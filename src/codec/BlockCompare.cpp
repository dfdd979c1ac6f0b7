/*
 * Tells whether two pixel blocks of up to 16 columns hold the same bytes, for 4, 3 and 2 bytes per
 * pixel. Each exported function picks a row comparison as a template argument; the shared loop
 * walks both blocks by their own strides and stops at the first row that differs. Full-width rows
 * go through fixed-size compares, narrower ones through one memcmp of the exact length.
 */
#include "BlockCompare.h"

#include <cstring>

int32_t compare_24_bytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 24) == 0; }
int32_t compare_16_bytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }
int32_t compare_12_bytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 12) == 0; }

namespace {

bool rowEqual32(const uint8_t* a, const uint8_t* b, uint32_t width)
{
    // Sixteen 4-byte pixels are 64 bytes, taken as four pieces of 16; the && chain stops at the
    // first piece that differs.
    if (width == 16)
        return compare_16_bytes(a, b) && compare_16_bytes(a + 16, b + 16) && compare_16_bytes(a + 32, b + 32)
            && compare_16_bytes(a + 48, b + 48);
    return std::memcmp(a, b, width * 4) == 0;
}

bool rowEqual24(const uint8_t* a, const uint8_t* b, uint32_t width)
{
    if (width == 16)
        return compare_24_bytes(a, b) && compare_24_bytes(a + 24, b + 24);
    // Only the given pixels count: width 5 compares 15 bytes and leaves the rest of the row
    // unread.
    return std::memcmp(a, b, width * 3) == 0;
}

bool rowEqual16(const uint8_t* a, const uint8_t* b, uint32_t width)
{
    if (width == 16)
        return compare_16_bytes(a, b) && compare_16_bytes(a + 16, b + 16);
    return std::memcmp(a, b, width * 2) == 0;
}

template <bool (*RowEqual)(const uint8_t*, const uint8_t*, uint32_t)>
int32_t blockEqual(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b, uint64_t bRowBytes,
                   uint32_t width, int32_t height)
{
    // This test comes before any pointer is used, so a block outside the range is never read.
    if (width < 1 || width > 16 || height < 1)
        return 1;
    // Strides arrive unsigned, but a frame stored bottom-up has negative
    // ones: the offsets are taken as signed so its rows are reached upwards.
    const int64_t aStride = int64_t(aRowBytes), bStride = int64_t(bRowBytes);
    for (int32_t row = 0; row < height; ++row)
        if (!RowEqual(a + row * aStride, b + row * bStride, width))
            return 0;
    return 1;
}

}

int32_t qvx_block_equal_16x8_32bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height)
{
    return blockEqual<rowEqual32>(a, aRowBytes, b, bRowBytes, width, height);
}

int32_t qvx_block_equal_16x8_24bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height)
{
    return blockEqual<rowEqual24>(a, aRowBytes, b, bRowBytes, width, height);
}

int32_t qvx_block_equal_16x8_16bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height)
{
    return blockEqual<rowEqual16>(a, aRowBytes, b, bRowBytes, width, height);
}
