// The SSE2 forward transform with both column halves of a strip in one
// 256-bit register: every step works within 128-bit lanes, so each lane
// computes exactly what the SSE2 kernel computes for its half.
#include "QvxDCT4x4.h"

#include <immintrin.h>

// Built for AVX2 function by function, so that nothing else in the program
// uses AVX2 instructions on processors without them.
#define QVX_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

namespace {

QVX_AVX2_STEP __m256i times2(__m256i x) { return _mm256_slli_epi16(x, 1); }
QVX_AVX2_STEP __m256i times5(__m256i x) { return _mm256_add_epi16(_mm256_slli_epi16(x, 2), x); }

QVX_AVX2_STEP void combine(const __m256i in[4], __m256i out[4])
{
    const __m256i s03 = _mm256_add_epi16(in[0], in[3]), d03 = _mm256_sub_epi16(in[0], in[3]);
    const __m256i s12 = _mm256_add_epi16(in[1], in[2]), d12 = _mm256_sub_epi16(in[1], in[2]);
    out[0] = _mm256_add_epi16(s03, s12);
    out[1] = _mm256_add_epi16(times5(d03), times2(d12));
    out[2] = _mm256_sub_epi16(s03, s12);
    out[3] = _mm256_sub_epi16(times2(d03), times5(d12));
}

QVX_AVX2_STEP void transpose4x8(const __m256i in[4], __m256i out[4])
{
    const __m256i t0 = _mm256_unpacklo_epi16(in[0], in[1]), t1 = _mm256_unpackhi_epi16(in[0], in[1]);
    const __m256i t2 = _mm256_unpacklo_epi16(in[2], in[3]), t3 = _mm256_unpackhi_epi16(in[2], in[3]);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
    out[0] = _mm256_unpacklo_epi64(u0, u2);
    out[1] = _mm256_unpackhi_epi64(u0, u2);
    out[2] = _mm256_unpacklo_epi64(u1, u3);
    out[3] = _mm256_unpackhi_epi64(u1, u3);
}

QVX_AVX2_STEP __m256i roundedScale(__m256i x, const V16& q)
{
    const __m256i factor = _mm256_broadcastsi128_si256(q.vector);
    return _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(x, factor), _mm256_set1_epi16(1)), 1);
}

QVX_AVX2_STEP void store(int16_t levels[16], __m256i value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), value);
}

}

__attribute__((target("avx2"))) void quantizeStrip_AVX2(const uint8_t* strip, const QvxDCT4x4Settings* settings,
                                                         int16_t levels[4][16])
{
    __m256i rows[4], vertical[4], columns[4], byH[4];
    for (int row = 0; row < 4; ++row)  // lanes: columns 0-7, then 8-15
        rows[row] = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(strip + 16 * row)));
    combine(rows, vertical);
    transpose4x8(vertical, columns);
    combine(columns, byH);
    for (int h = 0; h < 4; ++h)
        byH[h] = roundedScale(byH[h], (h % 2 == 0) ? settings->sse2QuantEvenH : settings->sse2QuantOddH);
    // Per lane g: h = 0, 1 (or 2, 3) of sub-block 2g (low halves) and 2g + 1 (high halves).
    const __m256i lowH0 = _mm256_unpacklo_epi64(byH[0], byH[1]), lowH2 = _mm256_unpacklo_epi64(byH[2], byH[3]);
    const __m256i highH0 = _mm256_unpackhi_epi64(byH[0], byH[1]), highH2 = _mm256_unpackhi_epi64(byH[2], byH[3]);
    store(levels[0], _mm256_permute2x128_si256(lowH0, lowH2, 0x20));
    store(levels[2], _mm256_permute2x128_si256(lowH0, lowH2, 0x31));
    store(levels[1], _mm256_permute2x128_si256(highH0, highH2, 0x20));
    store(levels[3], _mm256_permute2x128_si256(highH0, highH2, 0x31));
}
