#pragma once

#include <cstdint>
#include <vector>

struct DirtyRect {
    int32_t x, y, width, height;
};

// The caller's changed areas of a frame. Without rectangles (hasRects false)
// any block may have changed.
struct DirtyRects {
    bool hasRects = false;
    std::vector<DirtyRect> rects;

    // One flag per block of the block row: 1 where a block may have changed.
    void initBlockType16x8(int32_t blockRow, uint8_t* types, int32_t count) const;
};
