#include "Converters.h"
#include "PackingMasks.h"
#include "VectorConstants.h"
#include "VectorSteps_SSE2.h"

#include <tmmintrin.h>

using namespace QvxConstants;

// Built for SSSE3 function by function, so that nothing else in the program
// picks up instructions that older processors lack.
#define QVX_SSSE3 __attribute__((target("ssse3")))
// The steps of a block converter are forced inline, so that a block is one
// straight run.
#define QVX_SSSE3_STEP __attribute__((target("ssse3"), always_inline)) inline

namespace {

QVX_SSSE3_STEP void splitChannel(const __m128i& m0, const __m128i& m1, const __m128i& m2, const V16& mask0,
                                 const V16& mask1, const V16& mask2, __m128i& lo, __m128i& hi)
{
    const __m128i s0 = _mm_shuffle_epi8(m0, mask0.vector);
    const __m128i s1 = _mm_shuffle_epi8(m1, mask1.vector);
    const __m128i s2 = _mm_shuffle_epi8(m2, mask2.vector);
    lo = _mm_unpacklo_epi8(zero.vector, _mm_or_si128(s0, s1));
    hi = _mm_unpackhi_epi8(zero.vector, _mm_or_si128(s1, s2));
}

constexpr Lanes256 kGroup = PackingMasks::groupedChannels(3, 0);
constexpr Lanes256 kLastGroup = PackingMasks::groupedChannels(3, 4);

// Four pixels regrouped by one byte shuffle as channel 0 of the four,
// channel 1, channel 2, then zeros. Groups start at bytes 0, 12, 24 and 32 of
// a row; the last load starts at byte 32 so as not to read past byte 47, and
// its mask skips the four bytes before pixel 12.
QVX_SSSE3_STEP __m128i loadGroup(const uint8_t* row, int start, const Lanes256& mask)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(mask.bytes)));
}

// Two groups (pixels 0-3 and 4-7 of a half row) to the three channels of the
// eight pixels in 16-bit lanes of (x - 128) * 256.
QVX_SSSE3_STEP void widenGroups(__m128i first, __m128i second, __m128i& c0, __m128i& c1, __m128i& c2)
{
    first = _mm_xor_si128(first, neg128.vector);
    second = _mm_xor_si128(second, neg128.vector);
    const __m128i channels01 = _mm_unpacklo_epi32(first, second);
    const __m128i channel2 = _mm_unpackhi_epi32(first, second);
    c0 = _mm_unpacklo_epi8(zero.vector, channels01);
    c1 = _mm_unpackhi_epi8(zero.vector, channels01);
    c2 = _mm_unpacklo_epi8(zero.vector, channel2);
}

template <bool RedFirst>
QVX_SSSE3 void convert(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const uint8_t* source = pixels + row * rowBytes;
        __m128i c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi, Y, U, V;
        widenGroups(loadGroup(source, 0, kGroup), loadGroup(source, 12, kGroup), c0_lo, c1_lo, c2_lo);
        widenGroups(loadGroup(source, 24, kGroup), loadGroup(source, 32, kLastGroup), c0_hi, c1_hi, c2_hi);
        if (RedFirst)
            VectorSteps::rgbToYuv(c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi, Y, U, V);
        else
            VectorSteps::rgbToYuv(c2_lo, c2_hi, c1_lo, c1_hi, c0_lo, c0_hi, Y, U, V);
        _mm_store_si128(reinterpret_cast<__m128i*>(block->Y + 16 * row), Y);
        _mm_store_si128(reinterpret_cast<__m128i*>(block->U + 16 * row), U);
        _mm_store_si128(reinterpret_cast<__m128i*>(block->V + 16 * row), V);
    }
}

}

// One row held as three vectors, split with three shuffles per channel. The
// block converters above take fewer shuffles by loading four-pixel groups.
QVX_SSSE3 void SplitColors_24_SSSE3(__m128i m0, __m128i m1, __m128i m2, __m128i& C0_lo,
                                    __m128i& C0_hi, __m128i& C1_lo, __m128i& C1_hi, __m128i& C2_lo,
                                    __m128i& C2_hi)
{
    m0 = _mm_add_epi8(m0, neg128.vector);
    m1 = _mm_add_epi8(m1, neg128.vector);
    m2 = _mm_add_epi8(m2, neg128.vector);
    splitChannel(m0, m1, m2, RM0, RM1, RM2, C0_lo, C0_hi);
    splitChannel(m0, m1, m2, GM0, GM1, GM2, C1_lo, C1_hi);
    splitChannel(m0, m1, m2, BM0, BM1, BM2, C2_lo, C2_hi);
}

QVX_SSSE3 void RGBtoYUV16x8_SSSE3(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert<true>(pixels, rowBytes, block);
}

QVX_SSSE3 void BGRtoYUV16x8_SSSE3(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert<false>(pixels, rowBytes, block);
}
