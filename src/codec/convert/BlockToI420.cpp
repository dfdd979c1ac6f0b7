/*
 * Copies a block's luma unchanged and shrinks its full-size chroma to 8x4 by averaging 2x2
 * squares, in plain C++.
 */
#include "Converters.h"

#include <cstring>

namespace {

void writeHalvedPlane(const uint8_t* samples, uint8_t* plane, int64_t stride)
{
    for (int row = 0; row < 4; ++row) {
        const uint8_t* top = samples + 32 * row;
        const uint8_t* bottom = top + 16;
        for (int column = 0; column < 8; ++column) {
            const int sum = top[2 * column] + top[2 * column + 1] + bottom[2 * column] + bottom[2 * column + 1];
            // Adding 2 rounds halves up: 1, 2, 2, 1 sum to 6, and (6 + 2) >> 2 is 2.
            plane[row * stride + column] = uint8_t((sum + 2) >> 2);
        }
    }
}

}

void YUVBlockToI420(const YUVBlock16x8* block, const I420Planes& planes)
{
    for (int row = 0; row < 8; ++row)
        std::memcpy(planes.y + row * planes.yStride, block->Y + 16 * row, 16);
    writeHalvedPlane(block->U, planes.u, planes.chromaStride);
    writeHalvedPlane(block->V, planes.v, planes.chromaStride);
}
