/*
 * Codes and rebuilds one strip with SSE2, eight 16-bit lanes at a time. A strip splits into two
 * groups of eight columns, each holding two sub-blocks side by side. Forward, samples are widened,
 * transformed down the columns and then along the rows, scaled and stored by frequency; the
 * inverse undoes the rows first, then the columns, and packs both groups into bytes. The strip
 * must lie on a 16-byte boundary, because it is read and written with aligned instructions.
 */
#include "QvxDCT4x4.h"
#include "TransformSteps_SSE2.h"

#include <emmintrin.h>

namespace {

using namespace transform_sse2;

// High half of the product, plus one, halved: (x * q + 65536) >> 17.
inline __m128i roundedScale(__m128i x, const V16& q)
{
    // For x = 2040 and q = 8192 the high half is 255, plus one is 256, halved is 128.
    return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(x, q.vector), _mm_set1_epi16(1)), 1);
}

}

void dct_4x_16s_16s_SSE2(const V16 in[8], V16 out[8])
{
    for (int group = 0; group < 2; ++group) {
        const __m128i rows[4] = {in[4 * group].vector, in[4 * group + 1].vector, in[4 * group + 2].vector,
                                 in[4 * group + 3].vector};
        __m128i vertical[4], columns[4], horizontal[4];
        combine(rows, vertical);             // lanes: columns; one vector per v
        transpose4x8(vertical, columns);     // lanes: v of two sub-blocks; one per column
        // For byte samples the largest result, at odd v and h, is 98 x 255 = 24990, which still
        // fits a signed lane.
        combine(columns, horizontal);        // one vector per h
        for (int h = 0; h < 4; ++h)
            out[4 * group + h].vector = horizontal[h];
    }
}

void quantizeStrip_SSE2(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16])
{
    V16 in[8], transformed[8];
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < 4; ++row) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(strip + 16 * row));
        in[row].vector = _mm_unpacklo_epi8(bytes, zero);
        in[4 + row].vector = _mm_unpackhi_epi8(bytes, zero);
    }
    dct_4x_16s_16s_SSE2(in, transformed);
    for (int group = 0; group < 2; ++group) {
        __m128i byH[4];  // lanes: v of sub-block 2 * group, then of the next one
        for (int h = 0; h < 4; ++h) {
            // The lanes already differ in v, so only the parity of h picks a vector here.
            const V16& q = (h % 2 == 0) ? settings->sse2QuantEvenH : settings->sse2QuantOddH;
            byH[h] = roundedScale(transformed[4 * group + h].vector, q);
        }
        auto* left = reinterpret_cast<__m128i*>(levels[2 * group]);
        auto* right = reinterpret_cast<__m128i*>(levels[2 * group + 1]);
        // Low halves belong to the left sub-block; h = 0 and 1 fill its elements 0 to 7.
        _mm_storeu_si128(left, _mm_unpacklo_epi64(byH[0], byH[1]));
        _mm_storeu_si128(left + 1, _mm_unpacklo_epi64(byH[2], byH[3]));
        _mm_storeu_si128(right, _mm_unpackhi_epi64(byH[0], byH[1]));
        _mm_storeu_si128(right + 1, _mm_unpackhi_epi64(byH[2], byH[3]));
    }
}

void clampPixelValues_8u_SSE2(uint8_t* rows)
{
    const __m128i high = _mm_set1_epi8(char(239)), low = _mm_set1_epi8(16);
    for (int row = 0; row < 4; ++row) {
        auto* at = reinterpret_cast<__m128i*>(rows + 16 * row);
        _mm_store_si128(at, _mm_max_epu8(_mm_min_epu8(_mm_load_si128(at), high), low));
    }
}

void idct_4x_16s_8s_zig_SSE2(uint8_t* strip, const int8_t coefficients[64], const QvxDCT4x4Settings* settings)
{
    alignas(16) int16_t byFrequency[8][8] = {};
    for (int subBlock = 0; subBlock < 4; ++subBlock)
        for (int p = 0; p < 16; ++p) {
            const ScanPosition at = kScanOrder[p];
            const int c = coefficients[16 * subBlock + p] + (p == 0 ? 128 : 0);
            // A DC of 255 becomes 32640, just inside 16 bits. Sub-block 3 at v = 1, h = 2 lands in
            // [6][5].
            byFrequency[4 * (subBlock / 2) + at.h][4 * (subBlock % 2) + at.v] = int16_t(c * 128);
        }
    idct_4x_16s_8s_SSE2(strip, byFrequency, settings);
}

void idct_4x_16s_8s_SSE2(uint8_t* strip, const int16_t byFrequency[8][8], const QvxDCT4x4Settings* settings)
{
    const __m128i half = _mm_set1_epi16(32);
    __m128i rowsOut[2][4];
    for (int group = 0; group < 2; ++group) {
        __m128i dequantised[4], columns[4], vertical[4], rows[4];
        for (int h = 0; h < 4; ++h) {
            const V16& dq = (h % 2 == 0) ? settings->sse2DequantEvenH : settings->sse2DequantOddH;
            dequantised[h] = roundedScale(_mm_load_si128(reinterpret_cast<const __m128i*>(byFrequency[4 * group + h])), dq);
        }
        combineInverse(dequantised, columns);  // one vector per column, lanes: v of two sub-blocks
        transpose4x8(columns, vertical);       // one vector per v, lanes: columns
        combineInverse(vertical, rows);        // one vector per row
        // At level 2 a flat DC of 100 arrives as 12800, scales to 256, grows by 5 x 5 to 6400, and
        // (6400 + 32) >> 6 is 100.
        for (int r = 0; r < 4; ++r)
            rowsOut[group][r] = _mm_srai_epi16(_mm_add_epi16(rows[r], half), 6);
    }
    // Packing saturates to 0..255, so a negative sum becomes 0 and does not wrap before the clamp.
    for (int r = 0; r < 4; ++r)
        _mm_store_si128(reinterpret_cast<__m128i*>(strip + 16 * r), _mm_packus_epi16(rowsOut[0][r], rowsOut[1][r]));
    clampPixelValues_8u_SSE2(strip);
}
