/*
 * Turns 16x8 YUV blocks into interleaved pixels in five byte orders, using integer arithmetic on
 * one pixel at a time. The band functions walk count blocks from left to right and each block row
 * by row, ending in yuvToRgb for the single pixel. The functions that take vectors write their
 * three registers to arrays and join the same path at the row step. Byte order and pixel size are
 * template arguments, so no format is tested per pixel.
 */
#include "Converters.h"

#include <cstring>

namespace {

inline uint8_t clampToByte(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// BT.601 studio range back to RGB in 1/4096 units. Each term keeps three
// fractional bits and is floored on its own; the green coefficients are
// negative before the shift. Luma below 16 is not raised here.
inline void yuvToRgb(int Y, int U, int V, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const int y = Y - 16, u = U - 128, v = V - 128;
    // Eighths of an output level: Y = 235 gives 4769 * 219 >> 9 = 2039, and with neutral chroma
    // (2039 + 4) >> 3 = 255.
    const int L = 4769 * y >> 9;
    // The 4 is half an output level, so the last shift rounds to nearest. The sum can leave the
    // byte range: Y = 235 with V = 240 gives (2039 + 1429 + 4) >> 3 = 434, which the clamp turns
    // into 255.
    R = clampToByte((L + (6537 * v >> 9) + 4) >> 3);
    G = clampToByte((L + (-1605 * u >> 9) + (-3330 * v >> 9) + 4) >> 3);
    B = clampToByte((L + (8263 * u >> 9) + 4) >> 3);
}

// Byte positions of R, G, B and alpha (-1: none) within a pixel.
template <int RedByte, int GreenByte, int BlueByte, int AlphaByte, int BytesPerPixel>
inline void convertRow(const uint8_t* Y, const uint8_t* U, const uint8_t* V, uint8_t* pixels)
{
#pragma GCC unroll 16
    for (int column = 0; column < 16; ++column, pixels += BytesPerPixel) {
        yuvToRgb(Y[column], U[column], V[column], pixels[RedByte], pixels[GreenByte], pixels[BlueByte]);
        // Decided at compile time: with -1 the store must vanish, as it would hit the last byte of
        // the pixel before.
        if constexpr (AlphaByte >= 0)
            pixels[AlphaByte] = 0xFF;
    }
}

template <int RedByte, int GreenByte, int BlueByte, int AlphaByte, int BytesPerPixel>
inline void convertRowVectors(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    // The aligned stores below need these arrays on a 16-byte boundary.
    alignas(16) uint8_t y[16], u[16], v[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(y), Y);
    _mm_store_si128(reinterpret_cast<__m128i*>(u), U);
    _mm_store_si128(reinterpret_cast<__m128i*>(v), V);
    convertRow<RedByte, GreenByte, BlueByte, AlphaByte, BytesPerPixel>(y, u, v, pixels);
}

template <int RedByte, int GreenByte, int BlueByte, int AlphaByte, int BytesPerPixel>
inline void convertBlock(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
{
#pragma GCC unroll 8
    // Each row writes 16 * BytesPerPixel bytes and leaves the rest of rowBytes alone.
    for (int row = 0; row < 8; ++row)
        convertRow<RedByte, GreenByte, BlueByte, AlphaByte, BytesPerPixel>(
            block->Y + 16 * row, block->U + 16 * row, block->V + 16 * row, pixels + row * rowBytes);
}

template <int RedByte, int GreenByte, int BlueByte, int AlphaByte, int BytesPerPixel>
inline void convertBand(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    // With three-byte pixels, block 2 starts 96 bytes into the row. A count of zero writes
    // nothing.
    for (int i = 0; i < count; ++i)
        convertBlock<RedByte, GreenByte, BlueByte, AlphaByte, BytesPerPixel>(pixels + 16 * BytesPerPixel * i,
                                                                             rowBytes, blocks + i);
}

}

void YUVtoRGBA16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<0, 1, 2, 3, 4>(pixels, rowBytes, blocks, count);
}

void YUVtoARGB16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<1, 2, 3, 0, 4>(pixels, rowBytes, blocks, count);
}

void YUVtoBGRA16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<2, 1, 0, 3, 4>(pixels, rowBytes, blocks, count);
}

void YUVtoRGB16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<0, 1, 2, -1, 3>(pixels, rowBytes, blocks, count);
}

void YUVtoBGR16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<2, 1, 0, -1, 3>(pixels, rowBytes, blocks, count);
}

void YUVtoRGBA16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    convertRowVectors<0, 1, 2, 3, 4>(Y, U, V, pixels);
}

void YUVtoARGB16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    convertRowVectors<1, 2, 3, 0, 4>(Y, U, V, pixels);
}

void YUVtoBGRA16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    convertRowVectors<2, 1, 0, 3, 4>(Y, U, V, pixels);
}

void YUVtoRGB16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    convertRowVectors<0, 1, 2, -1, 3>(Y, U, V, pixels);
}

void YUVtoBGR16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    convertRowVectors<2, 1, 0, -1, 3>(Y, U, V, pixels);
}
