/*
 * Keeps the coded rows of one worker in a single buffer, with an offset and a length for each row.
 * setUp sizes everything and must run before a row is stored; Copy then records where a row lies,
 * which CopyRowTo relies on to hand it out.
 */
#include "InterlacedRowInfo.h"

#include <cstring>

void InterlacedRowInfo::setUp(int32_t blockRows, int32_t blocks, int32_t first, int32_t step)
{
    blocksPerRow = blocks;
    firstRow = first;
    rowStep = step;
    // Rounds up: 10 block rows from row 2 in steps of 4 give 11 / 4 = 2, rows 2 and 6.
    rowCount = first < blockRows ? (blockRows + step - 1 - first) / step : 0;
    rowCapacity = kBytesPerBlock * blocks;
    data.assign(size_t(slotOffset(rowCount)) + kTransientSlack, 0);
    rowLengths.assign(size_t(rowCount), 0);
    rowOffsets.assign(size_t(rowCount), 0);
    blockTypes.assign(size_t(rowCount) * size_t(blocks), 0);
    codeNext.assign(size_t(rowCount) * size_t(blocks), 1);
}

int32_t InterlacedRowInfo::CopyRowTo(uint8_t* dst, int32_t k) const
{
    std::memcpy(dst, data.data() + rowOffsets[size_t(k)], size_t(rowLengths[size_t(k)]));
    return rowLengths[size_t(k)];
}

void InterlacedRowInfo::Copy(const uint8_t* src, int32_t offset, int32_t length, int32_t k)
{
    rowOffsets[size_t(k)] = offset;
    rowLengths[size_t(k)] = length;
    std::memcpy(data.data() + offset, src, size_t(length));
}

bool InterlacedRowInfo::fits(int64_t offset, int64_t length) const
{
    return offset >= 0 && length >= 0 && offset + length + kTransientSlack <= int64_t(data.size());
}
