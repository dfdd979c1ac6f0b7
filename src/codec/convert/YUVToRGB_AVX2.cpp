#include "Converters.h"
#include "PackingMasks.h"

#include <immintrin.h>

// Built for AVX2 function by function, so that nothing else in the program
// picks up instructions that older processors lack.
#define QVX_AVX2 __attribute__((target("avx2")))
// The steps of a block converter are forced inline, so that a block is one
// straight run with its constants held in registers.
#define QVX_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

// Two block rows are converted together: plane rows r and r + 1 are 32
// contiguous bytes, so the low 128 bits of every vector belong to row r and
// the high 128 bits to row r + 1, and each half does what the SSE2 kernels do
// for one row.

namespace {

using namespace PackingMasks;

struct Constants {
    Lanes256 blackLevel, centreBytes, lumaGain, vToR, uToG, vToG, uToB, bias, alpha, eighth;
    // Packing of three-byte pixels: the masks of the three 16-byte chunks of
    // a row, by where their bytes come from.
    Lanes256 chunk0Pairs, chunk0Thirds, chunk1FirstPairs, chunk1SecondPairs, chunk1Thirds, chunk2Pairs,
        chunk2Thirds;
};

constexpr Constants kConstants = {
    splat8(16),
    splat8(0x80),
    splat16(4769),
    splat16(6537),
    splat16(-1605),
    splat16(-3330),
    splat16(8263),
    splat16(4),
    splat8(0xFF),
    splat16(8192),
    packedThreeBytePixels(0, PairSource::FirstPairs),
    packedThreeBytePixels(0, PairSource::Thirds),
    packedThreeBytePixels(1, PairSource::FirstPairs),
    packedThreeBytePixels(1, PairSource::SecondPairs),
    packedThreeBytePixels(1, PairSource::Thirds),
    packedThreeBytePixels(2, PairSource::SecondPairs),
    packedThreeBytePixels(2, PairSource::Thirds),
};

QVX_AVX2_STEP __m256i load(const Lanes256& lanes)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.bytes));
}

// The 16 bytes of one channel of each of the two rows.
struct Channels {
    __m256i r, g, b;
};

QVX_AVX2_STEP __m256i loadPlaneRows(const uint8_t* plane, int row)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + 16 * row));
}

// y, u and v hold eight pixels of each row in 16-bit lanes as sample * 256,
// u and v already centred (a byte x ^ 0x80 read as signed is x - 128).
// Halved, they are the samples scaled by 128, which makes the signed high half
// of the product the product divided by 512 and floored, as in the plain
// arithmetic. The results are in eighths of an output level.
QVX_AVX2_STEP Channels colourHalf(__m256i y, __m256i u, __m256i v, const Constants& k)
{
    y = _mm256_srli_epi16(y, 1);
    u = _mm256_srai_epi16(u, 1);
    v = _mm256_srai_epi16(v, 1);
    const __m256i L = _mm256_add_epi16(_mm256_mulhi_epi16(y, load(k.lumaGain)), load(k.bias));
    const __m256i r = _mm256_adds_epi16(L, _mm256_mulhi_epi16(v, load(k.vToR)));
    const __m256i g = _mm256_adds_epi16(_mm256_adds_epi16(L, _mm256_mulhi_epi16(u, load(k.uToG))),
                                        _mm256_mulhi_epi16(v, load(k.vToG)));
    const __m256i b = _mm256_adds_epi16(L, _mm256_mulhi_epi16(u, load(k.uToB)));
    // The high half of x * 8192 is x >> 3, floored; as a multiply it leaves
    // the shift and shuffle units to the packing.
    const __m256i eighth = load(k.eighth);
    return {_mm256_mulhi_epi16(r, eighth), _mm256_mulhi_epi16(g, eighth), _mm256_mulhi_epi16(b, eighth)};
}

QVX_AVX2_STEP Channels colourRowPair(const YUVBlock16x8* block, int row, const Constants& k)
{
    const __m256i Y = _mm256_subs_epu8(loadPlaneRows(block->Y, row), load(k.blackLevel));
    const __m256i U = _mm256_xor_si256(loadPlaneRows(block->U, row), load(k.centreBytes));
    const __m256i V = _mm256_xor_si256(loadPlaneRows(block->V, row), load(k.centreBytes));
    // A zero low byte below each sample gives sample * 256 in every lane.
    const __m256i zero = _mm256_setzero_si256();
    const Channels lo = colourHalf(_mm256_unpacklo_epi8(zero, Y), _mm256_unpacklo_epi8(zero, U),
                                   _mm256_unpacklo_epi8(zero, V), k);
    const Channels hi = colourHalf(_mm256_unpackhi_epi8(zero, Y), _mm256_unpackhi_epi8(zero, U),
                                   _mm256_unpackhi_epi8(zero, V), k);
    return {_mm256_packus_epi16(lo.r, hi.r), _mm256_packus_epi16(lo.g, hi.g), _mm256_packus_epi16(lo.b, hi.b)};
}

QVX_AVX2_STEP void storeBytes(uint8_t* at, __m256i bytes)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bytes);
}

QVX_AVX2_STEP void storeBytes(uint8_t* at, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// Bytes 0-15 of both rows in one vector and bytes 16-31 in another become
// bytes 0-31 of row 0 and of row 1.
QVX_AVX2_STEP void storeHalves(uint8_t* row0, uint8_t* row1, __m256i first, __m256i second)
{
    storeBytes(row0, _mm256_permute2x128_si256(first, second, 0x20));
    storeBytes(row1, _mm256_permute2x128_si256(first, second, 0x31));
}

// Two byte pairs per pixel, then four pixels per 128-bit half.
QVX_AVX2_STEP void store32(uint8_t* row0, uint8_t* row1, __m256i first, __m256i second, __m256i third,
                           __m256i fourth)
{
    const __m256i pairsA_lo = _mm256_unpacklo_epi8(first, second), pairsA_hi = _mm256_unpackhi_epi8(first, second);
    const __m256i pairsB_lo = _mm256_unpacklo_epi8(third, fourth), pairsB_hi = _mm256_unpackhi_epi8(third, fourth);
    storeHalves(row0, row1, _mm256_unpacklo_epi16(pairsA_lo, pairsB_lo), _mm256_unpackhi_epi16(pairsA_lo, pairsB_lo));
    storeHalves(row0 + 32, row1 + 32, _mm256_unpacklo_epi16(pairsA_hi, pairsB_hi),
                _mm256_unpackhi_epi16(pairsA_hi, pairsB_hi));
}

QVX_AVX2_STEP __m256i shuffled(__m256i bytes, const Lanes256& mask)
{
    return _mm256_shuffle_epi8(bytes, load(mask));
}

// The 48 packed bytes of each row are shuffled together from the byte pairs
// of the first two channels and the bytes of the third; only those 48 bytes
// of each row are stored.
QVX_AVX2_STEP void store24(uint8_t* row0, uint8_t* row1, __m256i first, __m256i second, __m256i third,
                           const Constants& k)
{
    const __m256i pairs_lo = _mm256_unpacklo_epi8(first, second), pairs_hi = _mm256_unpackhi_epi8(first, second);
    const __m256i chunk0 = _mm256_or_si256(shuffled(pairs_lo, k.chunk0Pairs), shuffled(third, k.chunk0Thirds));
    const __m256i chunk1 = _mm256_or_si256(
        _mm256_or_si256(shuffled(pairs_lo, k.chunk1FirstPairs), shuffled(pairs_hi, k.chunk1SecondPairs)),
        shuffled(third, k.chunk1Thirds));
    const __m256i chunk2 = _mm256_or_si256(shuffled(pairs_hi, k.chunk2Pairs), shuffled(third, k.chunk2Thirds));
    storeHalves(row0, row1, chunk0, chunk1);
    storeBytes(row0 + 32, _mm256_castsi256_si128(chunk2));
    storeBytes(row1 + 32, _mm256_extracti128_si256(chunk2, 1));
}

enum { RGBA, ARGB, BGRA, RGB, BGR };

template <int Format>
QVX_AVX2_STEP void storeRowPair(uint8_t* row0, uint8_t* row1, const Channels& c, const Constants& k)
{
    const __m256i alpha = load(k.alpha);
    if constexpr (Format == RGBA)
        store32(row0, row1, c.r, c.g, c.b, alpha);
    else if constexpr (Format == ARGB)
        store32(row0, row1, alpha, c.r, c.g, c.b);
    else if constexpr (Format == BGRA)
        store32(row0, row1, c.b, c.g, c.r, alpha);
    else if constexpr (Format == RGB)
        store24(row0, row1, c.r, c.g, c.b, k);
    else
        store24(row0, row1, c.b, c.g, c.r, k);
}

template <int Format>
QVX_AVX2_STEP void convertBlock(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block, const Constants& k)
{
#pragma GCC unroll 4
    for (int row = 0; row < 8; row += 2)
        storeRowPair<Format>(pixels + row * rowBytes, pixels + (row + 1) * rowBytes, colourRowPair(block, row, k), k);
}

// The constants are fetched once for the whole band.
template <int Format, int BytesPerPixel>
QVX_AVX2_STEP void convertBand(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    const Constants& k = *opaque(&kConstants);
    for (int i = 0; i < count; ++i)
        convertBlock<Format>(pixels + 16 * BytesPerPixel * i, rowBytes, blocks + i, k);
}

}

QVX_AVX2 void YUVtoRGBA16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<RGBA, 4>(pixels, rowBytes, blocks, count); }
QVX_AVX2 void YUVtoARGB16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<ARGB, 4>(pixels, rowBytes, blocks, count); }
QVX_AVX2 void YUVtoBGRA16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<BGRA, 4>(pixels, rowBytes, blocks, count); }
QVX_AVX2 void YUVtoRGB16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<RGB, 3>(pixels, rowBytes, blocks, count); }
QVX_AVX2 void YUVtoBGR16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<BGR, 3>(pixels, rowBytes, blocks, count); }
