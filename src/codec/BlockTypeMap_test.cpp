/*
 * Checks the block-type map coder, the marking of blocks by changed rectangles and the run-length
 * coder against bytes and flags worked out by hand. Output buffers start with a value that is not
 * expected in the result, so a missed write shows.
 */
#include "BlockHeaderCompressor.h"
#include "DirtyRects.h"
#include "RLECompressor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> codedMap(const std::vector<uint8_t>& types)
{
    // The worst case is one run byte per type after the four count bytes; the last four are spare.
    std::vector<uint8_t> out(4 + types.size() + 4);
    out.resize(size_t(compressBlockHeader(out.data(), types.data(), int32_t(types.size()))));
    return out;
}

TEST(BlockTypeMap, DocumentedCodes)
{
    // A hundred zeros split into runs of 63 and 37, which are 0x3F and 0x25.
    EXPECT_EQ(codedMap(std::vector<uint8_t>(100, 0)), (std::vector<uint8_t>{2, 0, 0, 0, 0x3F, 0x25}));
    EXPECT_EQ(codedMap({1, 1, 2}), (std::vector<uint8_t>{2, 0, 0, 0, 0x42, 0x81}));
    EXPECT_EQ(codedMap(std::vector<uint8_t>(64, 1)), (std::vector<uint8_t>{2, 0, 0, 0, 0x7F, 0x41}));
}

TEST(BlockTypeMap, SafeDecodingChecksEveryBound)
{
    const std::vector<uint8_t> map = codedMap({1, 1, 2, 0, 0});
    std::vector<uint8_t> out(5, 9);
    EXPECT_EQ(decompressBlockHeaderSafe(map.data(), 10, out.data(), 5), int32_t(map.size()));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 0, 0}));
    std::vector<uint8_t> untouched(5, 9);
    // The map has three run bytes, so a limit of 2 is refused before anything is written.
    EXPECT_EQ(decompressBlockHeaderSafe(map.data(), 2, untouched.data(), 5), -1);  // count above the limit
    EXPECT_EQ(untouched, std::vector<uint8_t>(5, 9));
    std::vector<uint8_t> small(4, 9);
    EXPECT_EQ(decompressBlockHeaderSafe(map.data(), 10, small.data(), 4), -1);  // one type too many
    std::vector<uint8_t> large(6, 9);
    EXPECT_EQ(decompressBlockHeaderSafe(map.data(), 10, large.data(), 6), -1);  // one type short
    // 0x80 is type 2 with a run of 0. It writes nothing, so it fits a map of no blocks, and the
    // result is 4 + 1 bytes.
    const std::vector<uint8_t> emptyRun = {1, 0, 0, 0, 0x80};
    EXPECT_EQ(decompressBlockHeaderSafe(emptyRun.data(), 10, out.data(), 0), 5);
}

TEST(DirtyRects, MarksTheBlocksARectangleTouches)
{
    std::vector<uint8_t> types(5, 7);
    DirtyRects none;
    none.rects.push_back({0, 0, 1, 1});
    none.initBlockType16x8(0, types.data(), 5);
    EXPECT_EQ(types, std::vector<uint8_t>(5, 1));
    DirtyRects empty{true, {}};
    empty.initBlockType16x8(0, types.data(), 5);
    EXPECT_EQ(types, std::vector<uint8_t>(5, 0));
    // Columns 20 to 49 touch blocks 20 / 16 = 1 to 49 / 16 = 3, and pixel row 10 lies in block row
    // 1.
    DirtyRects one{true, {{20, 10, 30, 1}}};
    for (int row : {0, 1, 2}) {
        one.initBlockType16x8(row, types.data(), 5);
        EXPECT_EQ(types, row == 1 ? (std::vector<uint8_t>{0, 1, 1, 1, 0}) : std::vector<uint8_t>(5, 0)) << row;
    }
    DirtyRects wide{true, {{-40, 0, 1000, 8}}};
    wide.initBlockType16x8(0, types.data(), 5);
    EXPECT_EQ(types, std::vector<uint8_t>(5, 1));
}

TEST(RLECompressor, DocumentedCodesRoundTrip)
{
    // Two equal bytes are followed by a count of further repeats. For 300 bytes that is 2 + 255,
    // then 2 + 41, and 41 is 0x29.
    const struct {
        std::vector<uint8_t> in, coded;
    } cases[] = {
        {{0x41, 0x41, 0x41, 0x42}, {0x41, 0x41, 0x01, 0x42}},
        {{0x41, 0x42}, {0x41, 0x42}},
        {std::vector<uint8_t>(300, 0x41), {0x41, 0x41, 0xFF, 0x41, 0x41, 0x29}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> coded(c.in.size() * 2 + 8), decoded(c.in.size() + 8);
        coded.resize(size_t(RLECompressor().compress(c.in.data(), int32_t(c.in.size()), coded.data(), 0)));
        EXPECT_EQ(coded, c.coded);
        decoded.resize(size_t(RLECompressor().decompress(coded.data(), int32_t(coded.size()), decoded.data(), 0)));
        EXPECT_EQ(decoded, c.in);
    }
    uint8_t framed[8];
    EXPECT_EQ(rleCompressBuffer(framed, nullptr, 0), 4);
}

}
