#include "Converters.h"

namespace {

// BT.601 studio range in 1/32768 units; each product is floored on its own
// before the sum, which the stored bytes depend on.
inline void rgbToYuv(int R, int G, int B, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const int r = R - 128, g = G - 128, b = B - 128;
    y = uint8_t(((8416 * r >> 8) + (16520 * g >> 8) + (3208 * b >> 8) + 16192) >> 7);
    u = uint8_t(((-4856 * r >> 8) + (-9536 * g >> 8) + (14392 * b >> 8) + 16448) >> 7);
    v = uint8_t(((14392 * r >> 8) + (-12052 * g >> 8) + (-2340 * b >> 8) + 16448) >> 7);
}

// Channel offsets within a pixel and its size, as compile-time parameters so
// the loops unroll into one straight run per format.
template <int RedByte, int GreenByte, int BlueByte, int BytesPerPixel>
void convertBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const uint8_t* p = pixels + row * rowBytes;
#pragma GCC unroll 16
        for (int column = 0; column < 16; ++column, p += BytesPerPixel) {
            const int i = 16 * row + column;
            rgbToYuv(p[RedByte], p[GreenByte], p[BlueByte], block->Y[i], block->U[i], block->V[i]);
        }
    }
}

}

void RGBAtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertBlock<0, 1, 2, 4>(pixels, rowBytes, block);
}

void BGRAtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertBlock<2, 1, 0, 4>(pixels, rowBytes, block);
}

void RGBtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertBlock<0, 1, 2, 3>(pixels, rowBytes, block);
}

void BGRtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertBlock<2, 1, 0, 3>(pixels, rowBytes, block);
}

namespace {

// 16-bit pixels widen each field to the middle of its step before the same
// arithmetic as 8-bit channels.
inline int widen5(unsigned field) { return int(field) * 8 + 4; }
inline int widen6(unsigned field) { return int(field) * 4 + 2; }

template <bool Is565>
void convert16BitBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const uint8_t* p = pixels + row * rowBytes;
#pragma GCC unroll 16
        for (int column = 0; column < 16; ++column, p += 2) {
            const unsigned word = unsigned(p[0]) | unsigned(p[1]) << 8;
            const int i = 16 * row + column;
            if constexpr (Is565)
                rgbToYuv(widen5(word & 0x1F), widen6(word >> 5 & 0x3F), widen5(word >> 11 & 0x1F),
                         block->Y[i], block->U[i], block->V[i]);
            else
                rgbToYuv(widen5(word >> 10 & 0x1F), widen5(word >> 5 & 0x1F), widen5(word & 0x1F),
                         block->Y[i], block->U[i], block->V[i]);
        }
    }
}

}

void RGB565toYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert16BitBlock<true>(pixels, rowBytes, block);
}

void BGR555toYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert16BitBlock<false>(pixels, rowBytes, block);
}
