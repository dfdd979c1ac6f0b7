/*
 * Converts the same blocks with SSE2, a row of 16 pixels at a time. loadRow reads one row of each
 * plane and gets 16 bytes per channel from VectorSteps::yuvToRgb; storeRow, chosen by format,
 * interleaves them into 64 or 48 bytes. The band functions repeat this for eight rows and count
 * blocks, while the 16-pixel functions run it once on samples already in registers.
 */
#include "Converters.h"
#include "VectorConstants.h"
#include "VectorSteps_SSE2.h"

#include <cstring>
#include <emmintrin.h>

using namespace QvxConstants;

namespace {

// One row of 16 pixels, a byte per pixel in each vector, pixel 0 in the lowest byte.
struct Channels {
    __m128i R, G, B;
};

QVX_SSE2_STEP Channels loadRow(const YUVBlock16x8* block, int row)
{
    // The load needs a 16-byte boundary. Every plane row has one, because the block is aligned to
    // 16 and each row is 16 bytes long.
    const auto plane = [&](const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * row)); };
    Channels c;
    VectorSteps::yuvToRgb(plane(block->Y), plane(block->U), plane(block->V), c.R, c.G, c.B);
    return c;
}

// Two byte pairs per pixel, then four pixels per vector.
QVX_SSE2_STEP void store32(uint8_t* pixels, __m128i first, __m128i second, __m128i third, __m128i fourth)
{
    // pairsA_lo starts first0 second0 first1 second1, and pairsB_lo starts third0 fourth0.
    // Interleaving them as 16-bit units gives first0 second0 third0 fourth0, so the four stores
    // hold pixels 0-3, 4-7, 8-11 and 12-15.
    const __m128i pairsA_lo = _mm_unpacklo_epi8(first, second), pairsA_hi = _mm_unpackhi_epi8(first, second);
    const __m128i pairsB_lo = _mm_unpacklo_epi8(third, fourth), pairsB_hi = _mm_unpackhi_epi8(third, fourth);
    auto* out = reinterpret_cast<__m128i*>(pixels);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(pairsA_lo, pairsB_lo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(pairsA_lo, pairsB_lo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(pairsA_hi, pairsB_hi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(pairsA_hi, pairsB_hi));
}

QVX_SSE2_STEP void store4Bytes(uint8_t* at, uint32_t value)
{
    // The address moves in steps of three and is mostly not aligned for a uint32_t; memcpy makes
    // such a write valid.
    std::memcpy(at, &value, 4);
}

// Each pixel as (first, second, third, 0), stored four bytes at a time at
// three-byte steps; the last store is placed so it ends exactly at byte 47.
QVX_SSE2_STEP void store24(uint8_t* pixels, __m128i first, __m128i second, __m128i third)
{
    const __m128i pairs_lo = _mm_unpacklo_epi8(first, second), pairs_hi = _mm_unpackhi_epi8(first, second);
    const __m128i thirds_lo = _mm_unpacklo_epi8(third, zero.vector), thirds_hi = _mm_unpackhi_epi8(third, zero.vector);
    alignas(16) uint32_t quads[16];
    auto* q = reinterpret_cast<__m128i*>(quads);
    _mm_store_si128(q, _mm_unpacklo_epi16(pairs_lo, thirds_lo));
    _mm_store_si128(q + 1, _mm_unpackhi_epi16(pairs_lo, thirds_lo));
    _mm_store_si128(q + 2, _mm_unpacklo_epi16(pairs_hi, thirds_hi));
    _mm_store_si128(q + 3, _mm_unpackhi_epi16(pairs_hi, thirds_hi));
    // The order matters: each store also writes a zero fourth byte, which the next one overwrites.
    // Pixel 0 fills bytes 0-3 and pixel 1 bytes 3-6. A sixteenth store of this kind would start at
    // byte 45 and run one byte past the row.
    for (int i = 0; i < 15; ++i)
        store4Bytes(pixels + 3 * i, quads[i]);
    // Byte 44 is the third byte of pixel 14, written again unchanged, and bytes 45-47 are pixel
    // 15. The shift by 8 moves pixel 15 above that byte and drops its zero.
    store4Bytes(pixels + 44, (quads[14] >> 16 & 0xFF) | quads[15] << 8);
}

// Has no general body, so a new format needs its own specialisation, placed before the code that
// uses it.
template <int Format>
QVX_SSE2_STEP void storeRow(uint8_t* pixels, const Channels& c);

enum { RGBA, ARGB, BGRA, RGB, BGR };

template <> QVX_SSE2_STEP void storeRow<RGBA>(uint8_t* p, const Channels& c) { store32(p, c.R, c.G, c.B, alpha.vector); }
template <> QVX_SSE2_STEP void storeRow<ARGB>(uint8_t* p, const Channels& c) { store32(p, alpha.vector, c.R, c.G, c.B); }
template <> QVX_SSE2_STEP void storeRow<BGRA>(uint8_t* p, const Channels& c) { store32(p, c.B, c.G, c.R, alpha.vector); }
// The three-byte formats drop alpha, and BGR differs from RGB only in the order of the arguments.
template <> QVX_SSE2_STEP void storeRow<RGB>(uint8_t* p, const Channels& c) { store24(p, c.R, c.G, c.B); }
template <> QVX_SSE2_STEP void storeRow<BGR>(uint8_t* p, const Channels& c) { store24(p, c.B, c.G, c.R); }

template <int Format>
QVX_SSE2_STEP void convertBlock(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        storeRow<Format>(pixels + row * rowBytes, loadRow(block, row));
}

template <int Format, int BytesPerPixel>
QVX_SSE2_STEP void convertBand(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        convertBlock<Format>(pixels + 16 * BytesPerPixel * i, rowBytes, blocks + i);
}

// The path for samples already in registers: no block and no row stride, just one row of 16 pixels
// written at pixels.
template <int Format>
QVX_SSE2_STEP void convertPixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels)
{
    Channels c;
    VectorSteps::yuvToRgb(Y, U, V, c.R, c.G, c.B);
    storeRow<Format>(pixels, c);
}

}

void Y_U_V_to_R_G_B_SSE2(__m128i Y, __m128i U, __m128i V, __m128i& R, __m128i& G, __m128i& B)
{
    // The samples are passed by value, so R, G and B may be the same variables as Y, U and V.
    VectorSteps::yuvToRgb(Y, U, V, R, G, B);
}

void YUVtoRGBA16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<RGBA, 4>(pixels, rowBytes, blocks, count); }
void YUVtoARGB16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<ARGB, 4>(pixels, rowBytes, blocks, count); }
void YUVtoBGRA16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<BGRA, 4>(pixels, rowBytes, blocks, count); }
void YUVtoRGB16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<RGB, 3>(pixels, rowBytes, blocks, count); }
void YUVtoBGR16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count) { convertBand<BGR, 3>(pixels, rowBytes, blocks, count); }

void YUVtoRGBA16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels) { convertPixels<RGBA>(Y, U, V, pixels); }
void YUVtoARGB16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels) { convertPixels<ARGB>(Y, U, V, pixels); }
void YUVtoBGRA16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels) { convertPixels<BGRA>(Y, U, V, pixels); }
void YUVtoRGB16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels) { convertPixels<RGB>(Y, U, V, pixels); }
void YUVtoBGR16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels) { convertPixels<BGR>(Y, U, V, pixels); }
