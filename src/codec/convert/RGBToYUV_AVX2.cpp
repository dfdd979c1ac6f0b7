#include "Converters.h"
#include "PackingMasks.h"

#include <immintrin.h>

// Built for AVX2 function by function, so that nothing else in the program
// picks up instructions that older processors lack.
#define QVX_AVX2 __attribute__((target("avx2")))
// The steps of a block converter are forced inline, so that a block is one
// straight run.
#define QVX_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

// Two block rows are converted together: the low 128 bits of every vector
// belong to row r, the high 128 bits to row r + 1, so each 128-bit half does
// exactly what the SSE2 kernels do for one row.

namespace {

using namespace PackingMasks;

// Weights in 1/32768 units and the offset of one output sample.
struct Weights {
    Lanes256 r, g, b, offset;
};

struct Constants {
    Weights y, u, v;
    Lanes256 centre;
};

constexpr Constants kConstants = {
    {splat16(8416), splat16(16520), splat16(3208), splat16(16192)},
    {splat16(-4856), splat16(-9536), splat16(14392), splat16(16448)},
    {splat16(14392), splat16(-12052), splat16(-2340), splat16(16448)},
    splat8(0x80),
};

QVX_AVX2_STEP __m256i load(const Lanes256& lanes)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.bytes));
}

// Eight pixels of each of the two rows, one channel per vector, each lane
// (x - 128) * 256 so that the signed high-half multiply gives the floored
// product of the plain converters.
struct Channels {
    __m256i r, g, b;
};

QVX_AVX2_STEP __m256i loadRowPair(const uint8_t* row0, const uint8_t* row1)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

QVX_AVX2_STEP __m256i weightedSum(const Channels& c, const Weights& w)
{
    __m256i sum = _mm256_add_epi16(_mm256_mulhi_epi16(c.r, load(w.r)), _mm256_mulhi_epi16(c.g, load(w.g)));
    sum = _mm256_add_epi16(sum, _mm256_mulhi_epi16(c.b, load(w.b)));
    return _mm256_srai_epi16(_mm256_add_epi16(sum, load(w.offset)), 7);
}

QVX_AVX2_STEP void storePlaneRows(uint8_t* plane, int row, const Channels& lo, const Channels& hi, const Weights& w)
{
    const __m256i samples = _mm256_packus_epi16(weightedSum(lo, w), weightedSum(hi, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + 16 * row), samples);
}

// lo holds pixels 0-7 and hi pixels 8-15 of rows row and row + 1.
QVX_AVX2_STEP void storeRowPair(YUVBlock16x8* block, int row, const Channels& lo, const Channels& hi,
                                const Constants& k)
{
    storePlaneRows(block->Y, row, lo, hi, k.y);
    storePlaneRows(block->U, row, lo, hi, k.u);
    storePlaneRows(block->V, row, lo, hi, k.v);
}

// first and second each hold four pixels per 128-bit half, grouped by a
// byte shuffle as channel 0 of the four, channel 1, channel 2, then filler.
template <bool RedFirst>
QVX_AVX2_STEP Channels widenGroups(__m256i first, __m256i second, const Constants& k)
{
    first = _mm256_xor_si256(first, load(k.centre));
    second = _mm256_xor_si256(second, load(k.centre));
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
    static constexpr Lanes256 kGroups[4] = {groupedChannels(4, 0), groupedChannels(4, 0), groupedChannels(4, 0),
                                            groupedChannels(4, 0)};
};

// Four-pixel groups of a 24-bit row; the last load starts at byte 32 so as
// not to read past byte 47, and its shuffle skips the four bytes before pixel 12.
struct ThreeBytePixels {
    static constexpr int kStarts[4] = {0, 12, 24, 32};
    static constexpr Lanes256 kGroups[4] = {groupedChannels(3, 0), groupedChannels(3, 0), groupedChannels(3, 0),
                                            groupedChannels(3, 4)};
};

template <class Layout>
QVX_AVX2_STEP __m256i loadGroup(const uint8_t* row0, const uint8_t* row1, const Lanes256* groups, int i)
{
    return _mm256_shuffle_epi8(loadRowPair(row0 + Layout::kStarts[i], row1 + Layout::kStarts[i]), load(groups[i]));
}

template <class Layout, bool RedFirst>
QVX_AVX2_STEP void convertPackedBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    const Constants& k = *opaque(&kConstants);
    const Lanes256* groups = opaque(Layout::kGroups);
#pragma GCC unroll 4
    for (int row = 0; row < 8; row += 2) {
        const uint8_t* row0 = pixels + row * rowBytes;
        const uint8_t* row1 = row0 + rowBytes;
        const Channels lo = widenGroups<RedFirst>(loadGroup<Layout>(row0, row1, groups, 0),
                                                  loadGroup<Layout>(row0, row1, groups, 1), k);
        const Channels hi = widenGroups<RedFirst>(loadGroup<Layout>(row0, row1, groups, 2),
                                                  loadGroup<Layout>(row0, row1, groups, 3), k);
        storeRowPair(block, row, lo, hi, k);
    }
}

// A 16-bit field masked, shifted so that its top bit reaches bit 15, plus a
// constant gives (e - 128) * 256 for the field widened to the middle of its step.
struct Field {
    Lanes256 mask, add;
};

struct FieldConstants {
    Field red, green, blue;
};

template <int Shift>
QVX_AVX2_STEP __m256i centredField(__m256i words, const Field& field)
{
    return _mm256_add_epi16(_mm256_slli_epi16(_mm256_and_si256(words, load(field.mask)), Shift), load(field.add));
}

struct RGB565Fields {
    static constexpr int kRedShift = 11, kGreenShift = 5, kBlueShift = 0;
    static constexpr FieldConstants kFields = {{splat16(0x001F), splat16(int16_t(0x8400))},
                                               {splat16(0x07E0), splat16(int16_t(0x8200))},
                                               {splat16(int16_t(0xF800)), splat16(int16_t(0x8400))}};
};

struct BGR555Fields {
    static constexpr int kRedShift = 1, kGreenShift = 6, kBlueShift = 11;
    static constexpr FieldConstants kFields = {{splat16(0x7C00), splat16(int16_t(0x8400))},
                                               {splat16(0x03E0), splat16(int16_t(0x8400))},
                                               {splat16(0x001F), splat16(int16_t(0x8400))}};
};

template <class Layout>
QVX_AVX2_STEP Channels widenWords(__m256i words, const FieldConstants& f)
{
    return {centredField<Layout::kRedShift>(words, f.red), centredField<Layout::kGreenShift>(words, f.green),
            centredField<Layout::kBlueShift>(words, f.blue)};
}

template <class Layout>
QVX_AVX2_STEP void convert16BitBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    const Constants& k = *opaque(&kConstants);
    const FieldConstants& fields = *opaque(&Layout::kFields);
#pragma GCC unroll 4
    for (int row = 0; row < 8; row += 2) {
        const uint8_t* row0 = pixels + row * rowBytes;
        const uint8_t* row1 = row0 + rowBytes;
        storeRowPair(block, row, widenWords<Layout>(loadRowPair(row0, row1), fields),
                     widenWords<Layout>(loadRowPair(row0 + 16, row1 + 16), fields), k);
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
