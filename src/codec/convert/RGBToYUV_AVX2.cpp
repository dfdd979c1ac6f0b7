#include "Converters.h"
#include "PackingMasks.h"

#include <immintrin.h>

// Built for AVX2 function by function, so that nothing else in the program
// picks up instructions that older processors lack.
#define QVX_AVX2 __attribute__((target("avx2")))

// Two block rows are converted together: the low 128 bits of every vector
// belong to row r, the high 128 bits to row r + 1, so each 128-bit half does
// exactly what the SSE2 kernels do for one row.

namespace {

// Eight pixels of each of the two rows, one channel per vector, each lane
// (x - 128) * 256 so that the signed high-half multiply gives the floored
// product of the plain converters.
struct Channels {
    __m256i r, g, b;
};

QVX_AVX2 inline __m256i loadRowPair(const uint8_t* row0, const uint8_t* row1)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

QVX_AVX2 inline __m256i broadcast(const ByteMask& mask)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask.bytes)));
}

QVX_AVX2 inline __m256i weightedSum(const Channels& c, int16_t wr, int16_t wg, int16_t wb, int16_t offset)
{
    __m256i sum = _mm256_add_epi16(_mm256_mulhi_epi16(c.r, _mm256_set1_epi16(wr)),
                                   _mm256_mulhi_epi16(c.g, _mm256_set1_epi16(wg)));
    sum = _mm256_add_epi16(sum, _mm256_mulhi_epi16(c.b, _mm256_set1_epi16(wb)));
    return _mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(offset)), 7);
}

QVX_AVX2 inline void storePlaneRows(uint8_t* plane, int row, __m256i lo, __m256i hi)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + 16 * row), _mm256_packus_epi16(lo, hi));
}

// lo holds pixels 0-7 and hi pixels 8-15 of rows row and row + 1.
QVX_AVX2 inline void storeRowPair(YUVBlock16x8* block, int row, const Channels& lo, const Channels& hi)
{
    storePlaneRows(block->Y, row, weightedSum(lo, 8416, 16520, 3208, 16192), weightedSum(hi, 8416, 16520, 3208, 16192));
    storePlaneRows(block->U, row, weightedSum(lo, -4856, -9536, 14392, 16448), weightedSum(hi, -4856, -9536, 14392, 16448));
    storePlaneRows(block->V, row, weightedSum(lo, 14392, -12052, -2340, 16448), weightedSum(hi, 14392, -12052, -2340, 16448));
}

// first and second each hold four pixels per 128-bit half, grouped by a
// byte shuffle as channel 0 of the four, channel 1, channel 2, then filler.
template <bool RedFirst>
QVX_AVX2 inline Channels widenGroups(__m256i first, __m256i second)
{
    const __m256i centre = _mm256_set1_epi8(char(0x80));
    first = _mm256_xor_si256(first, centre);
    second = _mm256_xor_si256(second, centre);
    const __m256i channels01 = _mm256_unpacklo_epi32(first, second);
    const __m256i channel2 = _mm256_unpackhi_epi32(first, second);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c0 = _mm256_unpacklo_epi8(zero, channels01);
    const __m256i c1 = _mm256_unpackhi_epi8(zero, channels01);
    const __m256i c2 = _mm256_unpacklo_epi8(zero, channel2);
    return RedFirst ? Channels{c0, c1, c2} : Channels{c2, c1, c0};
}

// Four-pixel groups start at bytes 0, 16, 32 and 48 of a 32-bit row.
struct FourBytePixels {
    static constexpr int kStarts[4] = {0, 16, 32, 48};
    static constexpr ByteMask kGroup[4] = {kGroup32, kGroup32, kGroup32, kGroup32};
};

// Four-pixel groups of a 24-bit row; the last load starts at byte 32 so as
// not to read past byte 47, and its shuffle skips the four bytes before pixel 12.
struct ThreeBytePixels {
    static constexpr int kStarts[4] = {0, 12, 24, 32};
    static constexpr ByteMask kGroup[4] = {kGroup24, kGroup24, kGroup24, kGroup24Last};
};

template <class Layout, bool RedFirst>
QVX_AVX2 inline void convertRowPair(const uint8_t* row0, const uint8_t* row1, YUVBlock16x8* block, int row)
{
    __m256i groups[4];
    for (int i = 0; i < 4; ++i)
        groups[i] = _mm256_shuffle_epi8(loadRowPair(row0 + Layout::kStarts[i], row1 + Layout::kStarts[i]),
                                        broadcast(Layout::kGroup[i]));
    storeRowPair(block, row, widenGroups<RedFirst>(groups[0], groups[1]), widenGroups<RedFirst>(groups[2], groups[3]));
}

template <class Layout, bool RedFirst>
QVX_AVX2 inline void convertPackedBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 4
    for (int row = 0; row < 8; row += 2)
        convertRowPair<Layout, RedFirst>(pixels + row * rowBytes, pixels + (row + 1) * rowBytes, block, row);
}

// A 16-bit field, masked and shifted so its top bit reaches bit 15, plus a
// constant gives (e - 128) * 256 for the field widened to the middle of its step.
template <int Mask, int Shift, int Add>
QVX_AVX2 inline __m256i centredField(__m256i words)
{
    const __m256i field = _mm256_and_si256(words, _mm256_set1_epi16(int16_t(Mask)));
    return _mm256_add_epi16(_mm256_slli_epi16(field, Shift), _mm256_set1_epi16(int16_t(Add)));
}

template <class Fields>
QVX_AVX2 inline Channels widenWords(__m256i words)
{
    return {centredField<Fields::kRedMask, Fields::kRedShift, Fields::kRedAdd>(words),
            centredField<Fields::kGreenMask, Fields::kGreenShift, Fields::kGreenAdd>(words),
            centredField<Fields::kBlueMask, Fields::kBlueShift, Fields::kBlueAdd>(words)};
}

struct RGB565Fields {
    static constexpr int kRedMask = 0x001F, kRedShift = 11, kRedAdd = 0x8400;
    static constexpr int kGreenMask = 0x07E0, kGreenShift = 5, kGreenAdd = 0x8200;
    static constexpr int kBlueMask = 0xF800, kBlueShift = 0, kBlueAdd = 0x8400;
};

struct BGR555Fields {
    static constexpr int kRedMask = 0x7C00, kRedShift = 1, kRedAdd = 0x8400;
    static constexpr int kGreenMask = 0x03E0, kGreenShift = 6, kGreenAdd = 0x8400;
    static constexpr int kBlueMask = 0x001F, kBlueShift = 11, kBlueAdd = 0x8400;
};

template <class Fields>
QVX_AVX2 inline void convert16BitBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 4
    for (int row = 0; row < 8; row += 2) {
        const uint8_t* row0 = pixels + row * rowBytes;
        const uint8_t* row1 = row0 + rowBytes;
        storeRowPair(block, row, widenWords<Fields>(loadRowPair(row0, row1)),
                     widenWords<Fields>(loadRowPair(row0 + 16, row1 + 16)));
    }
}

}

QVX_AVX2 void RGBAtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertPackedBlock<FourBytePixels, true>(pixels, rowBytes, block);
}

QVX_AVX2 void BGRAtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertPackedBlock<FourBytePixels, false>(pixels, rowBytes, block);
}

QVX_AVX2 void RGBtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertPackedBlock<ThreeBytePixels, true>(pixels, rowBytes, block);
}

QVX_AVX2 void BGRtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convertPackedBlock<ThreeBytePixels, false>(pixels, rowBytes, block);
}

QVX_AVX2 void RGB565toYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert16BitBlock<RGB565Fields>(pixels, rowBytes, block);
}

QVX_AVX2 void BGR555toYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert16BitBlock<BGR555Fields>(pixels, rowBytes, block);
}
