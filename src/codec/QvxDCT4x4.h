#pragma once

#include "YUVBlock16x8.h"

#include <cstdint>
#include <memory>

// The quantisation record of one level, read-only once made and shared by
// the worker threads. The vector fields serve the vector kernels; the plain
// kernels read the 32-bit ones.
struct alignas(16) QvxDCT4x4Settings {
    V16 ssse3QuantEvenV;
    V16 ssse3QuantOddV;
    V16 sse2QuantEvenH;
    V16 sse2QuantOddH;
    V16 sse2DequantEvenH;
    V16 sse2DequantOddH;
    int32_t quantEvenEven, quantEvenOdd, quantOddOdd;
    int32_t dequantEvenEven, dequantEvenOdd, dequantOddOdd;
    int32_t quantLevel;
    void* allocation;
};

// Null for levels without code tables (outside 2..14) and when memory runs out.
QvxDCT4x4Settings* createQvxDCT4x4Settings(int32_t q);
void deleteQvxDCT4x4Settings(QvxDCT4x4Settings* settings);

struct SettingsDeleter {
    void operator()(QvxDCT4x4Settings* settings) const { deleteQvxDCT4x4Settings(settings); }
};
using SettingsPointer = std::unique_ptr<QvxDCT4x4Settings, SettingsDeleter>;

// Scan order: position -> vertical and horizontal frequency.
struct ScanPosition {
    uint8_t v, h;
};
extern const ScanPosition kScanOrder[16];

// Forward transform of one 4x4 sub-block of a 16-wide plane; element 4h+v.
void dct_8s_32s_C(const uint8_t* subBlock, int32_t coefficients[16]);
// Quantised coefficient of frequency (v, h) from its transform value.
int32_t quantizeCoefficient(int32_t transformed, int v, int h, const QvxDCT4x4Settings* settings);

// Transform and quantisation of a strip (4 rows of a 16-wide plane, four
// sub-blocks side by side): levels of each sub-block by frequency, element
// 4h+v as the transform gives them; the coder takes them in scan order.
void quantizeStrip_C(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16]);
void quantizeStrip_SSE2(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16]);
// Only where has_ssse3() says so.
void quantizeStrip_SSSE3(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16]);
// Only where has_avx2() says so.
void quantizeStrip_AVX2(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16]);
using QuantizeStripFunction = void (*)(const uint8_t*, const QvxDCT4x4Settings*, int16_t[4][16]);

// Vector transform of a strip given as eight widened rows (rows 0-3 of
// columns 0-7, then of columns 8-15); out[4g + h] holds v = 0..3 of
// sub-block 2g, then of sub-block 2g + 1.
void dct_4x_16s_16s_SSE2(const V16 in[8], V16 out[8]);
// The same strip by vertical frequency: out[4g + v] holds h = 0..3 of
// sub-block 2g, then of sub-block 2g + 1. Only where has_ssse3() says so.
void dct_4x_16s_16s_SSSE3(const V16 in[8], V16 out[8]);
void clampPixelValues_8u_SSE2(uint8_t* rows);

// Four sub-blocks of 16 coefficient bytes in scan order (DC stored as DC-128)
// back to a strip of 4 rows of 16 samples, clamped to 16..239.
void idct_4x_16s_8s_zig_C(uint8_t* strip, const int8_t coefficients[64], const QvxDCT4x4Settings* settings);
void idct_4x_16s_8s_zig_SSE2(uint8_t* strip, const int8_t coefficients[64], const QvxDCT4x4Settings* settings);
// Rearranges the coefficients with byte shuffles; only where has_ssse3() says so.
void idct_4x_16s_8s_zig_SSSE3(uint8_t* strip, const int8_t coefficients[64], const QvxDCT4x4Settings* settings);
// The inverse once the coefficient bytes are rearranged: c x 128 (the DC
// un-biased) in the forward transform's output layout, [4g + h][4(s % 2) + v]
// for sub-block s of group g = s / 2.
void idct_4x_16s_8s_SSE2(uint8_t* strip, const int16_t byFrequency[8][8], const QvxDCT4x4Settings* settings);
using InverseStripFunction = void (*)(uint8_t*, const int8_t[64], const QvxDCT4x4Settings*);
