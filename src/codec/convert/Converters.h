#pragma once

#include "I420Planes.h"
#include "YUVBlock16x8.h"

#include <emmintrin.h>

// Block converters between the codec's pixel formats and YUV blocks.
// The plain converters are the reference; the _SSE2 and _SSSE3 variants write
// the same bytes (the vector decoders raise luma below 16 to 16 first). The
// _AVX2 variants convert two rows per step and may only be called where the
// processor has AVX2. Decoders convert a band of count blocks that lie side
// by side in the picture, so that a row of changed blocks is one call.

// Pixels to YUV.
void RGBAtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRAtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGBtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRtoYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGB565toYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGR555toYUV16x8(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);

void RGBAtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRAtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGBtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRtoYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGB565toYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGR555toYUV16x8_SSE2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);

void RGBtoYUV16x8_SSSE3(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRtoYUV16x8_SSSE3(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);

void RGBAtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRAtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGBtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGRtoYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void RGB565toYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);
void BGR555toYUV16x8_AVX2(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8* block);

// Shared vector steps of the encoders.
void RR_GG_BB_to_Y_U_V_SSE2(const __m128i& R_lo, const __m128i& R_hi, const __m128i& G_lo,
                            const __m128i& G_hi, const __m128i& B_lo, const __m128i& B_hi,
                            __m128i& Y, __m128i& U, __m128i& V);
void RGBtoYUV16Pixels_SSE2(const uint8_t* pixels, __m128i& Y, __m128i& U, __m128i& V);
void BGRtoYUV16Pixels_SSE2(const uint8_t* pixels, __m128i& Y, __m128i& U, __m128i& V);
void Memory_24_to_Register_32_SSE2(const uint8_t* pixels, __m128i& out0, __m128i& out1,
                                   __m128i& out2, __m128i& out3);
void SplitColors_24_SSSE3(__m128i m0, __m128i m1, __m128i m2, __m128i& C0_lo, __m128i& C0_hi,
                          __m128i& C1_lo, __m128i& C1_hi, __m128i& C2_lo, __m128i& C2_hi);

// YUV to pixels.
void YUVtoRGBA16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoARGB16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGRA16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoRGB16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGR16x8(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);

void YUVtoRGBA16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoARGB16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGRA16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoRGB16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGR16x8_SSE2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);

void YUVtoRGB16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGR16x8_SSSE3(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);

void YUVtoRGBA16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoARGB16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGRA16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoRGB16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);
void YUVtoBGR16x8_AVX2(uint8_t* pixels, int64_t rowBytes, const YUVBlock16x8* blocks, int count);

// One row of 16 pixels; sample i of each vector belongs to pixel i.
void YUVtoRGBA16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoARGB16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoBGRA16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoRGB16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoBGR16Pixels(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);

void YUVtoRGBA16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoARGB16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoBGRA16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoRGB16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);
void YUVtoBGR16Pixels_SSE2(__m128i Y, __m128i U, __m128i V, uint8_t* pixels);

// Shared vector arithmetic of the decoders.
void Y_U_V_to_R_G_B_SSE2(__m128i Y, __m128i U, __m128i V, __m128i& R, __m128i& G, __m128i& B);

// YUV blocks to 4:2:0 planes.
void YUVBlockToI420(const YUVBlock16x8* block, const I420Planes& planes);
void YUVBlockToI420_SSE2(const YUVBlock16x8* block, const I420Planes& planes);

// Blocks cut by the right or bottom frame edge: width 1..16, height 1..8,
// bytesPerPixel 2..4. Full blocks go straight to the converter.
void Partial_Encode_YUV(YUVEncoder converter, const uint8_t* pixels, int64_t rowBytes,
                        YUVBlock16x8* block, int width, int height, int bytesPerPixel);
void Partial_Decode_YUV(YUVDecoder converter, uint8_t* pixels, int64_t rowBytes,
                        const YUVBlock16x8* block, int width, int height, int bytesPerPixel);
