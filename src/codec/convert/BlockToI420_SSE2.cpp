#include "Converters.h"
#include "VectorSteps_SSE2.h"

#include <emmintrin.h>

namespace {

// Sums the even and the odd samples of two rows in 16-bit lanes, so that
// lane i holds the 2x2 square of columns 2i and 2i + 1.
QVX_SSE2_STEP __m128i halvedRowPair(const uint8_t* top)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i upper = _mm_load_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i lower = _mm_load_si128(reinterpret_cast<const __m128i*>(top + 16));
    const __m128i even = _mm_add_epi16(_mm_and_si128(upper, lowBytes), _mm_and_si128(lower, lowBytes));
    const __m128i odd = _mm_add_epi16(_mm_srli_epi16(upper, 8), _mm_srli_epi16(lower, 8));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(even, odd), _mm_set1_epi16(2));
    return _mm_srli_epi16(sum, 2);
}

// Two chroma rows of one plane in one vector of 16-bit means.
QVX_SSE2_STEP void writeHalvedRows(const uint8_t* samples, int row, uint8_t* plane, int64_t stride)
{
    const __m128i means = _mm_packus_epi16(halvedRowPair(samples + 32 * row), halvedRowPair(samples + 32 * (row + 1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(plane + row * stride), means);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(plane + (row + 1) * stride), _mm_unpackhi_epi64(means, means));
}

}

void YUVBlockToI420_SSE2(const YUVBlock16x8* block, const I420Planes& planes)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.y + row * planes.yStride),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(block->Y + 16 * row)));
    for (int row = 0; row < 4; row += 2) {
        writeHalvedRows(block->U, row, planes.u, planes.chromaStride);
        writeHalvedRows(block->V, row, planes.v, planes.chromaStride);
    }
}
