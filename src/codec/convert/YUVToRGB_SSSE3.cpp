/*
 * Converts blocks to the two three-byte formats, using the SSE2 colour arithmetic but packing with
 * SSSE3 byte shuffles. Each row of 48 bytes is built as three 16-byte chunks, and the masks pick
 * the bytes each chunk takes from the interleaved first two channels and from the third.
 */
#include "Converters.h"
#include "PackingMasks.h"
#include "VectorSteps_SSE2.h"

#include <tmmintrin.h>

// Only functions marked this way use SSSE3, so they may be called only on a processor that has it.
// The inlined steps carry the same target because a function can't absorb one that needs more
// instructions than it has.
#define QVX_SSSE3 __attribute__((target("ssse3")))
#define QVX_SSSE3_STEP __attribute__((target("ssse3"), always_inline)) inline

namespace {

using PackingMasks::PairSource;
using PackingMasks::packedThreeBytePixels;

// Chunk 0 holds pixels 0-4 and the first byte of pixel 5, so the low pairs are enough.
constexpr Lanes256 kChunk0Pairs = packedThreeBytePixels(0, PairSource::FirstPairs);
constexpr Lanes256 kChunk0Thirds = packedThreeBytePixels(0, PairSource::Thirds);
// Chunk 1 runs from the second byte of pixel 5 to the second byte of pixel 10. It crosses from
// pixel 7 to pixel 8 and so needs both halves of the pairs.
constexpr Lanes256 kChunk1FirstPairs = packedThreeBytePixels(1, PairSource::FirstPairs);
constexpr Lanes256 kChunk1SecondPairs = packedThreeBytePixels(1, PairSource::SecondPairs);
constexpr Lanes256 kChunk1Thirds = packedThreeBytePixels(1, PairSource::Thirds);
constexpr Lanes256 kChunk2Pairs = packedThreeBytePixels(2, PairSource::SecondPairs);
constexpr Lanes256 kChunk2Thirds = packedThreeBytePixels(2, PairSource::Thirds);

QVX_SSSE3_STEP __m128i shuffled(__m128i bytes, const Lanes256& mask)
{
    // Only the first 16 bytes of the mask are used. A mask byte with its top bit set yields zero,
    // which lets store24 join the parts with OR.
    return _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(mask.bytes)));
}

// The 48 packed bytes of a row are shuffled together from the byte pairs of
// the first two channels and the bytes of the third.
QVX_SSSE3_STEP void store24(uint8_t* pixels, __m128i first, __m128i second, __m128i third)
{
    const __m128i pairs_lo = _mm_unpacklo_epi8(first, second), pairs_hi = _mm_unpackhi_epi8(first, second);
    const __m128i chunk0 = _mm_or_si128(shuffled(pairs_lo, kChunk0Pairs), shuffled(third, kChunk0Thirds));
    const __m128i chunk1 =
        _mm_or_si128(_mm_or_si128(shuffled(pairs_lo, kChunk1FirstPairs), shuffled(pairs_hi, kChunk1SecondPairs)),
                     shuffled(third, kChunk1Thirds));
    const __m128i chunk2 = _mm_or_si128(shuffled(pairs_hi, kChunk2Pairs), shuffled(third, kChunk2Thirds));
    auto* out = reinterpret_cast<__m128i*>(pixels);
    // The three stores cover bytes 0-47 exactly and touch nothing beyond the 16 pixels.
    _mm_storeu_si128(out, chunk0);
    _mm_storeu_si128(out + 1, chunk1);
    _mm_storeu_si128(out + 2, chunk2);
}

template <bool RedFirst>
QVX_SSSE3_STEP void convertBlock(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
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

template <bool RedFirst>
QVX_SSSE3_STEP void convertBand(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        convertBlock<RedFirst>(pixels + 48 * i, rowBytes, blocks + i);
}

}

QVX_SSSE3 void YUVtoRGB16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<true>(pixels, rowBytes, blocks, count);
}

QVX_SSSE3 void YUVtoBGR16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    convertBand<false>(pixels, rowBytes, blocks, count);
}
