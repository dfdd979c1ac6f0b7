#pragma once

#include <cstdint>
#include <vector>

// The buffer of one worker thread: the coded bit streams, block types and
// look-ahead flags of the block rows it owns (firstRow, firstRow + rowStep, ...).
struct InterlacedRowInfo {
    int32_t rowCount = 0;
    int32_t rowCapacity = 0;
    int32_t blocksPerRow = 0;
    int32_t firstRow = 0;
    int32_t rowStep = 4;
    std::vector<uint8_t> data;
    std::vector<int32_t> rowLengths;
    std::vector<int32_t> rowOffsets;
    std::vector<uint8_t> blockTypes;
    std::vector<uint8_t> codeNext;

    // Bytes per coded block: three raw planes of 1,026 bits fit in 387.
    static constexpr int32_t kBytesPerBlock = 387;
    // The block coder may write this far past a plane's start before it
    // settles on the plane's final form, so the buffer keeps that much spare.
    static constexpr int32_t kTransientSlack = 2572 / 8 + 8;

    void setUp(int32_t blockRows, int32_t blocksPerRow, int32_t firstRow, int32_t rowStep);
    // Where the encoder puts row k: each row has a slot of its own, spare
    // room included, so rows can be coded in any order on any thread.
    int32_t slotOffset(int32_t k) const { return k * (rowCapacity + kTransientSlack); }
    int32_t CopyRowTo(uint8_t* dst, int32_t k) const;
    void Copy(const uint8_t* src, int32_t offset, int32_t length, int32_t k);
    // Room for a row's data at the given offset, the slack included.
    bool fits(int64_t offset, int64_t length) const;
};
