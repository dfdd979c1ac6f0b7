#include "QvxDCT4x4.h"
#include "TransformSteps_SSE2.h"

#include <tmmintrin.h>

// Built for SSSE3 function by function, so that nothing else in the program
// uses SSSE3 instructions on processors without them.
#define QVX_SSSE3_STEP __attribute__((target("ssse3"), always_inline)) inline

namespace {

// Byte f of the shuffle is the scan position of frequency f = 4h + v.
QVX_SSSE3_STEP __m128i scanToFrequencyShuffle()
{
    alignas(16) int8_t positions[16];
    for (int p = 0; p < 16; ++p)
        positions[4 * kScanOrder[p].h + kScanOrder[p].v] = int8_t(p);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(positions));
}

// Signed bytes to 16-bit lanes.
QVX_SSSE3_STEP __m128i widenLow(__m128i bytes) { return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8); }
QVX_SSSE3_STEP __m128i widenHigh(__m128i bytes) { return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8); }

// Even 16-bit lanes first, then the odd ones.
QVX_SSSE3_STEP __m128i evenLanesFirst()
{
    return _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
}

// Rows of the transform matrix, once for each of two sub-blocks.
QVX_SSSE3_STEP void matrixRows(__m128i rows[4])
{
    rows[0] = _mm_set1_epi16(1);
    rows[1] = _mm_setr_epi16(5, 2, -2, -5, 5, 2, -2, -5);
    rows[2] = _mm_setr_epi16(1, -1, -1, 1, 1, -1, -1, 1);
    rows[3] = _mm_setr_epi16(2, -5, 5, -2, 2, -5, 5, -2);
}

// One vertical frequency of two sub-blocks (lanes: columns) to its four
// horizontal frequencies: products with each matrix row, summed pairwise
// twice, which leaves (h0 A, h0 B, h1 A, ..., h3 B).
QVX_SSSE3_STEP __m128i horizontalPass(__m128i vertical, const __m128i rows[4])
{
    const __m128i h01 = _mm_hadd_epi16(_mm_mullo_epi16(vertical, rows[0]), _mm_mullo_epi16(vertical, rows[1]));
    const __m128i h23 = _mm_hadd_epi16(_mm_mullo_epi16(vertical, rows[2]), _mm_mullo_epi16(vertical, rows[3]));
    return _mm_hadd_epi16(h01, h23);
}

}

__attribute__((target("ssse3"))) void dct_4x_16s_16s_SSSE3(const V16 in[8], V16 out[8])
{
    __m128i rows[4];
    matrixRows(rows);
    const __m128i bySubBlock = evenLanesFirst();
    for (int group = 0; group < 2; ++group) {
        const __m128i samples[4] = {in[4 * group].vector, in[4 * group + 1].vector, in[4 * group + 2].vector,
                                    in[4 * group + 3].vector};
        __m128i vertical[4];
        transform_sse2::combine(samples, vertical);  // one vector per v, lanes: columns
        for (int v = 0; v < 4; ++v)
            out[4 * group + v].vector = _mm_shuffle_epi8(horizontalPass(vertical[v], rows), bySubBlock);
    }
}

__attribute__((target("ssse3"))) void quantizeStrip_SSSE3(const uint8_t* strip, const QvxDCT4x4Settings* settings,
                                                           int16_t levels[4][16])
{
    V16 in[8], transformed[8];
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 4; ++row) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(strip + 16 * row));
        in[row].vector = _mm_unpacklo_epi8(bytes, zero);
        in[4 + row].vector = _mm_unpackhi_epi8(bytes, zero);
    }
    dct_4x_16s_16s_SSSE3(in, transformed);
    // The multipliers pair up by horizontal frequency and sub-block; put in
    // the transform's order, h = 0..3 of each sub-block.
    const __m128i bySubBlock = evenLanesFirst();
    const __m128i evenV = _mm_shuffle_epi8(settings->ssse3QuantEvenV.vector, bySubBlock);
    const __m128i oddV = _mm_shuffle_epi8(settings->ssse3QuantOddV.vector, bySubBlock);
    for (int group = 0; group < 2; ++group) {
        // (T x Q/4 + 16384) >> 15, the same integer as (T x Q + 65536) >> 17.
        __m128i byV[4], byH[4];
        for (int v = 0; v < 4; ++v)
            byV[v] = _mm_mulhrs_epi16(transformed[4 * group + v].vector, v % 2 == 0 ? evenV : oddV);
        transform_sse2::transpose4x8(byV, byH);  // one vector per h, lanes: v of two sub-blocks
        auto* left = reinterpret_cast<__m128i*>(levels[2 * group]);
        auto* right = reinterpret_cast<__m128i*>(levels[2 * group + 1]);
        _mm_storeu_si128(left, _mm_unpacklo_epi64(byH[0], byH[1]));
        _mm_storeu_si128(left + 1, _mm_unpacklo_epi64(byH[2], byH[3]));
        _mm_storeu_si128(right, _mm_unpackhi_epi64(byH[0], byH[1]));
        _mm_storeu_si128(right + 1, _mm_unpackhi_epi64(byH[2], byH[3]));
    }
}

__attribute__((target("ssse3"))) void idct_4x_16s_8s_zig_SSSE3(uint8_t* strip, const int8_t coefficients[64],
                                                                const QvxDCT4x4Settings* settings)
{
    static const __m128i shuffle = scanToFrequencyShuffle();
    // The DC is stored less 128: lanes v = h = 0 of both sub-blocks take it back.
    const __m128i dcBias = _mm_setr_epi16(128, 0, 0, 0, 128, 0, 0, 0);
    alignas(16) int16_t byFrequency[8][8];
    for (int group = 0; group < 2; ++group) {
        const auto* pair = reinterpret_cast<const __m128i*>(coefficients + 32 * group);
        const __m128i left = _mm_shuffle_epi8(_mm_loadu_si128(pair), shuffle);
        const __m128i right = _mm_shuffle_epi8(_mm_loadu_si128(pair + 1), shuffle);
        const __m128i h01 = _mm_unpacklo_epi32(left, right), h23 = _mm_unpackhi_epi32(left, right);
        const __m128i byH[4] = {_mm_add_epi16(widenLow(h01), dcBias), widenHigh(h01), widenLow(h23), widenHigh(h23)};
        for (int h = 0; h < 4; ++h)
            _mm_store_si128(reinterpret_cast<__m128i*>(byFrequency[4 * group + h]), _mm_slli_epi16(byH[h], 7));
    }
    idct_4x_16s_8s_SSE2(strip, byFrequency, settings);
}
