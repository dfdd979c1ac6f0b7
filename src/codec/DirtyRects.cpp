/*
 * Turns changed rectangles into one flag per 16x8 block of a block row, the flags of overlapping
 * rectangles simply merging.
 */
#include "DirtyRects.h"

#include <algorithm>
#include <cstring>

void DirtyRects::initBlockType16x8(int32_t blockRow, uint8_t* types, int32_t count) const
{
    if (!hasRects) {
        std::memset(types, 1, size_t(count));
        return;
    }
    std::memset(types, 0, size_t(count));
    const int64_t rowTop = 8 * int64_t(blockRow), rowBottom = rowTop + 8;
    for (const DirtyRect& rect : rects) {
        if (rect.width <= 0 || rect.height <= 0)
            continue;  // an empty rectangle changes nothing
        if (!(rect.y < rowBottom && int64_t(rect.y) + rect.height > rowTop))
            continue;
        const int32_t first = std::clamp(rect.x / 16, 0, count - 1);
        // The last column is inclusive, hence the - 1: x 0 with width 16 ends at column 15, still
        // in block 0.
        const int32_t last = std::clamp(int32_t((int64_t(rect.x) + rect.width - 1) / 16), 0, count - 1);
        std::memset(types + first, 1, size_t(last - first + 1));
    }
}
