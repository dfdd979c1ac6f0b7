#include "Converters.h"
#include "VectorConstants.h"
#include "VectorSteps_SSE2.h"

#include <tmmintrin.h>

using namespace QvxConstants;

#define QVX_SSSE3 __attribute__((target("ssse3")))

namespace {

constexpr char Z = char(0x80);

// Squeeze four (c0, c1, c2, 0) pixels per vector into 48 contiguous bytes:
// two shuffles per stored vector, joined with an or.
const __m128i kPack0a = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z);
const __m128i kPack0b = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, 2, 4);
const __m128i kPack1a = _mm_setr_epi8(5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z, Z, Z, Z, Z);
const __m128i kPack1b = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, 2, 4, 5, 6, 8, 9);
const __m128i kPack2a = _mm_setr_epi8(10, 12, 13, 14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
const __m128i kPack2b = _mm_setr_epi8(Z, Z, Z, Z, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14);

QVX_SSSE3 __attribute__((always_inline)) inline void store24(uint8_t* pixels, __m128i first, __m128i second, __m128i third)
{
    const __m128i pairs_lo = _mm_unpacklo_epi8(first, second), pairs_hi = _mm_unpackhi_epi8(first, second);
    const __m128i thirds_lo = _mm_unpacklo_epi8(third, zero.vector), thirds_hi = _mm_unpackhi_epi8(third, zero.vector);
    const __m128i p0 = _mm_unpacklo_epi16(pairs_lo, thirds_lo);
    const __m128i p1 = _mm_unpackhi_epi16(pairs_lo, thirds_lo);
    const __m128i p2 = _mm_unpacklo_epi16(pairs_hi, thirds_hi);
    const __m128i p3 = _mm_unpackhi_epi16(pairs_hi, thirds_hi);
    auto* out = reinterpret_cast<__m128i*>(pixels);
    _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(p0, kPack0a), _mm_shuffle_epi8(p1, kPack0b)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(p1, kPack1a), _mm_shuffle_epi8(p2, kPack1b)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(p2, kPack2a), _mm_shuffle_epi8(p3, kPack2b)));
}

template <bool RedFirst>
QVX_SSSE3 void convertBlock(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const auto plane = [&](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * row)); };
        __m128i R, G, B;
        VectorSteps::yuvToRgb(plane(block->Y), plane(block->U), plane(block->V), R, G, B);
        if (RedFirst)
            store24(pixels + row * rowBytes, R, G, B);
        else
            store24(pixels + row * rowBytes, B, G, R);
    }
}

}

QVX_SSSE3 void YUVtoRGB16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
{
    convertBlock<true>(pixels, rowBytes, block);
}

QVX_SSSE3 void YUVtoBGR16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
{
    convertBlock<false>(pixels, rowBytes, block);
}
