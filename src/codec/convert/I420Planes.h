#pragma once

#include "YUVBlock16x8.h"

#include <cstdint>

// Where a picture in 4:2:0 goes: a luma plane and two chroma planes of half
// the width and half the height, each row its stride after the one before.
struct I420Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int64_t yStride;
    int64_t chromaStride;
};

// A YUV block to its place in 4:2:0 planes: the 16x8 luma as it is, and 8x4
// chroma samples, each the rounded mean of a 2x2 square of the block's.
using I420Writer = void (*)(const YUVBlock16x8* block, const I420Planes& planes);
