#pragma once

#include <cstdint>

// 1 when rows 0..height-1 of two blocks agree over their first width pixels
// (every byte, alpha included), else 0. A width outside 1..16 or a height
// below 1 compares nothing and gives 1.
using BlockEqualFunction = int32_t (*)(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                       uint64_t bRowBytes, uint32_t width, int32_t height);

int32_t qvx_block_equal_16x8_32bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height);
int32_t qvx_block_equal_16x8_24bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height);
int32_t qvx_block_equal_16x8_16bpp_partial(const uint8_t* a, uint64_t aRowBytes, const uint8_t* b,
                                           uint64_t bRowBytes, uint32_t width, int32_t height);

int32_t compare_24_bytes(const uint8_t* a, const uint8_t* b);
int32_t compare_16_bytes(const uint8_t* a, const uint8_t* b);
int32_t compare_12_bytes(const uint8_t* a, const uint8_t* b);
