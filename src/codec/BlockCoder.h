#pragma once

#include "BitStream.h"
#include "QvxDCT4x4.h"

// One 16x8 plane of a coded block to bits and back: flat, raw or
// transform-coded, whichever the plane allows, self-delimiting.
void h261_compress_16x8_block_C(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer);
void h261_compress_16x8_block_SSE2(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer);
void h261_compress_16x8_block_SSSE3(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer);
// The same bits with the AVX2 transform; only where has_avx2() says so.
void h261_compress_16x8_block_AVX2(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer);
// False when the plane is malformed (an AC position past 15).
bool h261_decompress_16x8_block_C(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane);
bool h261_decompress_16x8_block_SSE2(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane);
bool h261_decompress_16x8_block_SSSE3(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane);

using BlockCompressFunction = void (*)(const uint8_t*, const QvxDCT4x4Settings*, BitStreamWriter*);
using BlockDecompressFunction = bool (*)(BitStreamReader*, const QvxDCT4x4Settings*, uint8_t*);

// A transform-coded plane is at most this long; raw planes take exactly this.
constexpr int64_t kRawPlaneBits = 1026;
