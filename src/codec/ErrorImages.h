#pragma once

#include <cstdint>

// 120 x 12 one-bit images drawn into a frame that failed to decode; pixel
// (r, c) is bit (r * 120 + c) % 32 of word (r * 120 + c) / 32.
constexpr int kErrorImageWidth = 120, kErrorImageHeight = 12;
extern uint32_t corruptDataMsg[45];
extern uint32_t badVersionMsg[45];
