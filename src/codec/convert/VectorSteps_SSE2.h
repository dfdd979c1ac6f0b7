#pragma once

#include "VectorConstants.h"

#include <emmintrin.h>

// The colour arithmetic of the SSE2 and SSSE3 converters, forced inline so
// that a block converter is one straight run: a call per row would pass every
// result through memory. The exported row functions are thin wrappers.
#define QVX_SSE2_STEP __attribute__((always_inline)) inline

namespace VectorSteps {

// The signed high half of (x - 128) * 256 * w is floor(w * (x - 128) / 256):
// exactly the floored product of the plain converters.
QVX_SSE2_STEP __m128i weightedSum(const __m128i& r, const __m128i& g, const __m128i& b, int16_t wr, int16_t wg,
                                  int16_t wb, const V16& offset)
{
    __m128i sum = _mm_add_epi16(_mm_mulhi_epi16(r, _mm_set1_epi16(wr)), _mm_mulhi_epi16(g, _mm_set1_epi16(wg)));
    sum = _mm_add_epi16(sum, _mm_mulhi_epi16(b, _mm_set1_epi16(wb)));
    return _mm_srai_epi16(_mm_add_epi16(sum, offset.vector), 7);
}

// Six channel vectors of (x - 128) * 256, pixels 0-7 (lo) and 8-15 (hi), to
// one row of each plane. Weights in 1/32768 units.
QVX_SSE2_STEP void rgbToYuv(const __m128i& R_lo, const __m128i& R_hi, const __m128i& G_lo, const __m128i& G_hi,
                            const __m128i& B_lo, const __m128i& B_hi, __m128i& Y, __m128i& U, __m128i& V)
{
    using namespace QvxConstants;
    Y = _mm_packus_epi16(weightedSum(R_lo, G_lo, B_lo, 8416, 16520, 3208, yshift),
                         weightedSum(R_hi, G_hi, B_hi, 8416, 16520, 3208, yshift));
    U = _mm_packus_epi16(weightedSum(R_lo, G_lo, B_lo, -4856, -9536, 14392, ushift),
                         weightedSum(R_hi, G_hi, B_hi, -4856, -9536, 14392, ushift));
    V = _mm_packus_epi16(weightedSum(R_lo, G_lo, B_lo, 14392, -12052, -2340, vshift),
                         weightedSum(R_hi, G_hi, B_hi, 14392, -12052, -2340, vshift));
}

// Eight pixels in 16-bit lanes to R, G and B in eighths of an output level.
// Samples scaled by 128 make the signed high half of the product the product
// divided by 512 and floored, as in the plain arithmetic.
QVX_SSE2_STEP void colourHalf(__m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b)
{
    using namespace QvxConstants;
    y = _mm_slli_epi16(y, 7);
    u = _mm_slli_epi16(_mm_add_epi16(u, neg128_16.vector), 7);
    v = _mm_slli_epi16(_mm_add_epi16(v, neg128_16.vector), 7);
    const __m128i L = _mm_add_epi16(_mm_mulhi_epi16(y, _mm_set1_epi16(4769)), _mm_set1_epi16(4));
    // The high half of x * 8192 is x >> 3, floored; as a multiply it leaves
    // the shift and shuffle units to the packing.
    const __m128i eighth = _mm_set1_epi16(8192);
    r = _mm_mulhi_epi16(_mm_adds_epi16(L, _mm_mulhi_epi16(v, _mm_set1_epi16(6537))), eighth);
    g = _mm_mulhi_epi16(_mm_adds_epi16(_mm_adds_epi16(L, _mm_mulhi_epi16(u, _mm_set1_epi16(-1605))),
                                       _mm_mulhi_epi16(v, _mm_set1_epi16(-3330))),
                        eighth);
    b = _mm_mulhi_epi16(_mm_adds_epi16(L, _mm_mulhi_epi16(u, _mm_set1_epi16(8263))), eighth);
}

// One row of 16 Y, U and V samples to 16 bytes each of R, G and B; luma
// below 16 counts as 16.
QVX_SSE2_STEP void yuvToRgb(__m128i Y, __m128i U, __m128i V, __m128i& R, __m128i& G, __m128i& B)
{
    const __m128i y = _mm_subs_epu8(Y, _mm_set1_epi8(16));
    const __m128i z = _mm_setzero_si128();
    __m128i r_lo, g_lo, b_lo, r_hi, g_hi, b_hi;
    colourHalf(_mm_unpacklo_epi8(y, z), _mm_unpacklo_epi8(U, z), _mm_unpacklo_epi8(V, z), r_lo, g_lo, b_lo);
    colourHalf(_mm_unpackhi_epi8(y, z), _mm_unpackhi_epi8(U, z), _mm_unpackhi_epi8(V, z), r_hi, g_hi, b_hi);
    R = _mm_packus_epi16(r_lo, r_hi);
    G = _mm_packus_epi16(g_lo, g_hi);
    B = _mm_packus_epi16(b_lo, b_hi);
}

}
