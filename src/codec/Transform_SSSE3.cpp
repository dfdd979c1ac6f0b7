#include "QvxDCT4x4.h"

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
