/*
 * Converts blocks of 16x8 pixels in 32, 24 or 16 bits to planes of Y, U and V samples, one row of
 * 16 pixels at a time. Each path first brings a row to six vectors, a low and a high half for each
 * of three channels, with 16-bit lanes holding (x - 128) * 256. VectorSteps::rgbToYuv turns these
 * into three sample vectors, which the block converters write with storeRow. The 32-bit and 24-bit
 * paths share splitBiasedPixels, while 16-bit pixels have their fields masked out directly. The
 * byte-based paths read neg128, so the shared constants must be filled before they run.
 */
#include "Converters.h"
#include "VectorConstants.h"
#include "VectorSteps_SSE2.h"

#include <emmintrin.h>

using namespace QvxConstants;

namespace {

// The OR has its low four bits clear only if both address and stride are multiples of 16, which
// makes the start of every row aligned, not just the first. A negative stride works too, as the
// cast keeps its low bits.
QVX_SSE2_STEP bool isAligned(const void* pixels, int64_t rowBytes)
{
    return (reinterpret_cast<uintptr_t>(pixels) | uint64_t(rowBytes)) % 16 == 0;
}

// Pixels whose channel bytes have been biased by -128 (bytewise, wrapped) sit
// one per 32-bit lane; spread them into three channels of 16-bit lanes, each
// holding (x - 128) * 256.
QVX_SSE2_STEP void splitBiasedPixels(const __m128i p[4], __m128i& c0_lo, __m128i& c0_hi, __m128i& c1_lo,
                                     __m128i& c1_hi, __m128i& c2_lo, __m128i& c2_hi)
{
    // SSE2 packs 32-bit lanes to 16 bits only with signed saturation. Sign-extending the low word
    // first lets every bit pattern through: 0x9000 left as 36864 would be clamped to 0x7FFF.
    const __m128i lowWord[4] = {
        _mm_srai_epi32(_mm_slli_epi32(p[0], 16), 16), _mm_srai_epi32(_mm_slli_epi32(p[1], 16), 16),
        _mm_srai_epi32(_mm_slli_epi32(p[2], 16), 16), _mm_srai_epi32(_mm_slli_epi32(p[3], 16), 16)};
    const __m128i low_lo = _mm_packs_epi32(lowWord[0], lowWord[1]);
    const __m128i low_hi = _mm_packs_epi32(lowWord[2], lowWord[3]);
    const __m128i highByteMask = _mm_set1_epi16(int16_t(0xFF00));
    // The shift puts byte 0 in the high half of the lane and pushes channel 1 out. A channel value
    // of 200 was biased to 72, so its lane becomes 72 * 256 = 18432.
    c0_lo = _mm_slli_epi16(low_lo, 8);
    c0_hi = _mm_slli_epi16(low_hi, 8);
    // Channel 1 already sits in the high byte, so clearing channel 0 below it is enough.
    c1_lo = _mm_and_si128(low_lo, highByteMask);
    c1_hi = _mm_and_si128(low_hi, highByteMask);
    // The arithmetic shift sign-extends the upper word for the same saturating pack. Byte 3, alpha
    // or filler, is still in it and drops out in the left shifts below.
    const __m128i high_lo = _mm_packs_epi32(_mm_srai_epi32(p[0], 16), _mm_srai_epi32(p[1], 16));
    const __m128i high_hi = _mm_packs_epi32(_mm_srai_epi32(p[2], 16), _mm_srai_epi32(p[3], 16));
    c2_lo = _mm_slli_epi16(high_lo, 8);
    c2_hi = _mm_slli_epi16(high_hi, 8);
}

// These are aligned stores, so the three planes must start on 16-byte boundaries; the step of 16
// bytes per row keeps that alignment.
QVX_SSE2_STEP void storeRow(YUVBlock16x8* block, int row, const __m128i& Y, const __m128i& U, const __m128i& V)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(block->Y + 16 * row), Y);
    _mm_store_si128(reinterpret_cast<__m128i*>(block->U + 16 * row), U);
    _mm_store_si128(reinterpret_cast<__m128i*>(block->V + 16 * row), V);
}

template <bool Aligned, bool RedFirst>
QVX_SSE2_STEP void convert32BitBlock(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const auto* source = reinterpret_cast<const __m128i*>(pixels + row * rowBytes);
        __m128i p[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i loaded = Aligned ? _mm_load_si128(source + i) : _mm_loadu_si128(source + i);
            // Adding 128 with wraparound equals subtracting it modulo 256: byte 0 becomes -128 and
            // byte 255 becomes 127.
            p[i] = _mm_add_epi8(loaded, neg128.vector);
        }
        __m128i c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi, Y, U, V;
        splitBiasedPixels(p, c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi);
        // Channel 0 is the first byte in memory. For blue-first pixels the outer channels swap
        // places here, so the split itself needs no second version.
        if (RedFirst)
            VectorSteps::rgbToYuv(c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi, Y, U, V);
        else
            VectorSteps::rgbToYuv(c2_lo, c2_hi, c1_lo, c1_hi, c0_lo, c0_hi, Y, U, V);
        storeRow(block, row, Y, U, V);
    }
}

// Alignment is tested once per block, and the choice then holds for all eight rows because the
// test covers the stride as well.
template <bool RedFirst>
void convert32Bit(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    if (isAligned(pixels, rowBytes))
        convert32BitBlock<true, RedFirst>(pixels, rowBytes, block);
    else
        convert32BitBlock<false, RedFirst>(pixels, rowBytes, block);
}

// Four three-byte pixels in bytes 0-11 of v become one pixel per 32-bit lane,
// (byte 0, byte 1, byte 2, 0).
QVX_SSE2_STEP __m128i spreadFourPixels(__m128i v)
{
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    // The low half becomes (0, b0, b1, b2 | b3, b4, b5, b6) and the high half (b5, b6, b7, b8 |
    // b9, b10, b11, b12). Odd lanes now start with their pixel, while even lanes have it one byte
    // too high.
    const __m128i t = _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 1), lowHalf),
                                   _mm_andnot_si128(lowHalf, _mm_slli_si128(v, 3)));
    const __m128i oddLanes = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    const __m128i evenLanes = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    // Odd lanes only lose their fourth byte; even lanes move down by one byte, giving (b0, b1, b2,
    // 0) and (b6, b7, b8, 0). Bytes 12-15 of the input never reach the result.
    return _mm_or_si128(_mm_and_si128(t, oddLanes), _mm_and_si128(_mm_srli_epi32(t, 8), evenLanes));
}

QVX_SSE2_STEP void loadSpread24(const uint8_t* pixels, __m128i p[4])
{
    p[0] = spreadFourPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
    p[1] = spreadFourPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 12)));
    p[2] = spreadFourPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 24)));
    // A load at byte 36 would read up to byte 51, past the 48 bytes of the row. Loading bytes
    // 32-47 and dropping the first four yields pixels 12-15 without that.
    p[3] = spreadFourPixels(_mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32)), 4));
}

template <bool RedFirst>
QVX_SSE2_STEP void convert24BitRow(const uint8_t* pixels, __m128i& Y, __m128i& U, __m128i& V)
{
    __m128i p[4];
    loadSpread24(pixels, p);
    // The bias also turns the zero filler byte into 0x80, which is harmless because
    // splitBiasedPixels discards byte 3.
    for (__m128i& v : p)
        v = _mm_add_epi8(v, neg128.vector);
    __m128i c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi;
    splitBiasedPixels(p, c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi);
    if (RedFirst)
        VectorSteps::rgbToYuv(c0_lo, c0_hi, c1_lo, c1_hi, c2_lo, c2_hi, Y, U, V);
    else
        VectorSteps::rgbToYuv(c2_lo, c2_hi, c1_lo, c1_hi, c0_lo, c0_hi, Y, U, V);
}

template <bool RedFirst>
void convert24Bit(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        __m128i Y, U, V;
        convert24BitRow<RedFirst>(pixels + row * rowBytes, Y, U, V);
        storeRow(block, row, Y, U, V);
    }
}

// A 16-bit field, masked and shifted so its top bit reaches bit 15, plus a
// constant gives (e - 128) * 256 for the field widened to the middle of its step.
QVX_SSE2_STEP __m128i centredField(__m128i words, int mask, int shift, int add)
{
    const __m128i field = _mm_and_si128(words, _mm_set1_epi16(int16_t(mask)));
    // For a five-bit field of 31 shifted to the top, 0xF800 + 0x8400 wraps to 0x7C00, which is 124
    // * 256; the widened value is 31 * 8 + 4 = 252, and 252 - 128 = 124.
    return _mm_add_epi16(_mm_sll_epi16(field, _mm_cvtsi32_si128(shift)), _mm_set1_epi16(int16_t(add)));
}

// The add value depends on the field width: 0x8400 is -124 * 256 for five bits, and 0x8200 is -126
// * 256 for six, matching a zero field widened to 4 or 2.
struct FieldLayout {
    int mask, shift, add;
};

QVX_SSE2_STEP void convert16Bit(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block,
                                FieldLayout red, FieldLayout green, FieldLayout blue)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const auto* source = reinterpret_cast<const __m128i*>(pixels + row * rowBytes);
        const __m128i lo = _mm_loadu_si128(source);
        const __m128i hi = _mm_loadu_si128(source + 1);
        __m128i Y, U, V;
        VectorSteps::rgbToYuv(centredField(lo, red.mask, red.shift, red.add),
                              centredField(hi, red.mask, red.shift, red.add),
                              centredField(lo, green.mask, green.shift, green.add),
                              centredField(hi, green.mask, green.shift, green.add),
                              centredField(lo, blue.mask, blue.shift, blue.add),
                              centredField(hi, blue.mask, blue.shift, blue.add), Y, U, V);
        storeRow(block, row, Y, U, V);
    }
}

}

// The inputs must already hold (x - 128) * 256 in each 16-bit lane; plain channel values give
// wrong samples.
void RR_GG_BB_to_Y_U_V_SSE2(const __m128i& R_lo, const __m128i& R_hi, const __m128i& G_lo,
                            const __m128i& G_hi, const __m128i& B_lo, const __m128i& B_hi,
                            __m128i& Y, __m128i& U, __m128i& V)
{
    VectorSteps::rgbToYuv(R_lo, R_hi, G_lo, G_hi, B_lo, B_hi, Y, U, V);
}

// Reads exactly 48 bytes at any alignment. The pixels come out without the -128 bias, so a caller
// must add it before splitting them into channels.
void Memory_24_to_Register_32_SSE2(const uint8_t* pixels, __m128i& out0, __m128i& out1,
                                   __m128i& out2, __m128i& out3)
{
    __m128i p[4];
    loadSpread24(pixels, p);
    out0 = p[0];
    out1 = p[1];
    out2 = p[2];
    out3 = p[3];
}

void RGBtoYUV16Pixels_SSE2(const uint8_t* pixels, __m128i& Y, __m128i& U, __m128i& V)
{
    convert24BitRow<true>(pixels, Y, U, V);
}

void BGRtoYUV16Pixels_SSE2(const uint8_t* pixels, __m128i& Y, __m128i& U, __m128i& V)
{
    convert24BitRow<false>(pixels, Y, U, V);
}

void RGBAtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert32Bit<true>(pixels, rowBytes, block);
}

void BGRAtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert32Bit<false>(pixels, rowBytes, block);
}

void RGBtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert24Bit<true>(pixels, rowBytes, block);
}

void BGRtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    convert24Bit<false>(pixels, rowBytes, block);
}

void RGB565toYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    // Red occupies the low five bits here, so it moves up by 11, while blue already ends at bit
    // 15.
    convert16Bit(pixels, rowBytes, block, {0x001F, 11, 0x8400}, {0x07E0, 5, 0x8200}, {0xF800, 0, 0x8400});
}

void BGR555toYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block)
{
    // Bit 15 of the word is in none of the three masks, so its value has no effect.
    convert16Bit(pixels, rowBytes, block, {0x7C00, 1, 0x8400}, {0x03E0, 6, 0x8400}, {0x001F, 11, 0x8400});
}
