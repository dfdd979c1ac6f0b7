#pragma once

#include <cstdint>
#include <emmintrin.h>

// One 16x8 block in YUV with full-resolution chroma: the unit that carries a
// changed block between colour conversion and the transform. Each plane row
// is 16 contiguous samples; the block sits on a 16-byte boundary so that the
// vector kernels can load and store whole plane rows aligned.
struct alignas(16) YUVBlock16x8 {
    uint8_t Y[8 * 16];
    uint8_t U[8 * 16];
    uint8_t V[8 * 16];
};

// Eight signed 16-bit lanes, 16-byte aligned: read-only vector constants and,
// in the transform, rows of coefficients.
union alignas(16) V16 {
    int16_t lane[8];
    __m128i vector;
};

// Lane-wise 16-bit addition with wrap-around.
inline __m128i operator+(const __m128i& a, const V16& b)
{
    return _mm_add_epi16(a, b.vector);
}

// Converter signatures: 8 rows of 16 pixels, row r at pixels + r * rowBytes.
// A decoder takes count blocks, block i at 16 * i pixels to the right.
using YUVEncoder = void (*)(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
using YUVDecoder = void (*)(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
