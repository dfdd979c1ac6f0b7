/*
 * Checks the tables built at start-up against fixed facts of the format. One part looks at the
 * finished codecs, for gaps in the lookups and for single codes and lengths; the other walks the
 * AC-pair source lists themselves. An AC symbol is the level as a signed byte times 16 plus the
 * run, so 4080 is level -1, run 0.
 */
#include "HuffmanCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// An entry of -1 is a bit pattern that no code begins, so a complete prefix code leaves none.
template <int N, int L>
void expectComplete(const HuffmanCodec<N, L>& codec, const char* name)
{
    EXPECT_EQ(std::count(std::begin(codec.lookup), std::end(codec.lookup), -1), 0) << name;
}

TEST(HuffmanCodec, EveryLookupIsComplete)
{
    expectComplete(g_deltaDCQ2, "DC");
    for (int q = kLowestCodedLevel; q <= kHighestCodedLevel; ++q) {
        SCOPED_TRACE(q);
        expectComplete(g_numCoefs_intra[q], "count");
        expectComplete(g_ACPair_intra[q], "AC");
        // Symbol 16 is the escape of this 4-bit code; length 0 means that the lists do not use it.
        EXPECT_EQ(g_numCoefs_intra[q].lengths[16], 0);
        EXPECT_EQ(std::count(std::begin(g_numCoefs_intra[q].lookup), std::end(g_numCoefs_intra[q].lookup), 16), 0);
    }
}

TEST(HuffmanCodec, DocumentedCodes)
{
    // The first bit read is the lowest of the index, so symbol 0 is a single 1 bit. Ten zero bits
    // give 255, which is -1 as a byte.
    EXPECT_EQ(g_deltaDCQ2.lookup[1], 0);
    EXPECT_EQ(g_deltaDCQ2.lengths[0], 1);
    EXPECT_EQ(g_deltaDCQ2.lookup[0], 255);
    EXPECT_EQ(g_deltaDCQ2.lengths[255], 3);
    EXPECT_EQ(g_deltaDCQ2.lengths[24], 13);  // +24: escape and 8 raw bits
    EXPECT_EQ(g_deltaDCQ2.lengths[23], 10);
    // The range is lopsided: +23 has a code of its own, while -23, stored as 233, needs the
    // escape.
    EXPECT_EQ(g_deltaDCQ2.lengths[256 - 23], 13);
    // Level +5, run 12 at level 2 has no code of its own.
    EXPECT_EQ(g_ACPair_intra[2].codes[92], 31u + (92u << 6));
    EXPECT_EQ(g_ACPair_intra[2].lengths[92], 18);
    const struct {
        int q, symbol;
        uint32_t code;
        int length;
    } shortest[] = {{2, 16, 3, 3},  {2, 4080, 5, 3},  {2, 17, 4, 4},   {2, 32, 14, 4}, {2, 4064, 6, 4},
                    {2, 4081, 8, 4}, {2, 4088, 3441, 12}, {2, 4086, 319, 9}, {2, 4085, 108, 7},
                    {8, 16, 0, 2},  {8, 4080, 7, 3},  {8, 17, 3, 4},   {8, 32, 1, 4},  {8, 4064, 6, 4},
                    {8, 4081, 13, 4}};
    for (const auto& s : shortest) {
        EXPECT_EQ(g_ACPair_intra[s.q].codes[s.symbol], s.code) << s.q << ":" << s.symbol;
        EXPECT_EQ(g_ACPair_intra[s.q].lengths[s.symbol], s.length) << s.q << ":" << s.symbol;
    }
}

// What the format fixes of each AC-pair list: symbol count, escape, the
// extremes of level, run and code length.
TEST(HuffmanCodec, ACPairListsKeepTheirFixedProperties)
{
    const struct {
        int q, symbols, escapeCode, escapeLength, lowestLevel, highestLevel, shortest;
    } fixed[] = {{2, 171, 31, 6, -51, 40, 3},   {3, 168, 25, 6, -38, 37, 3},  {4, 164, 52, 6, -32, 36, 3},
                 {5, 161, 29, 7, -25, 30, 3},   {6, 130, 107, 7, -21, 25, 2}, {7, 131, 1, 7, -20, 21, 2},
                 {8, 129, 34, 7, -18, 19, 2},   {9, 124, 83, 8, -16, 18, 2},  {10, 120, 246, 8, -14, 17, 2},
                 {11, 113, 97, 8, -14, 18, 2},  {12, 109, 42, 8, -13, 14, 2}, {13, 100, 238, 8, -12, 15, 2},
                 {14, 95, 222, 8, -11, 14, 2}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.q);
        const HuffmanTriple* list = g_ACPair_Q[f.q];
        EXPECT_EQ(list[0].symbol, 4096);
        EXPECT_EQ(list[0].code, f.escapeCode);
        EXPECT_EQ(list[0].length, f.escapeLength);
        int count = 0, lowest = 127, highest = -128, longestRun = 0, shortest = 99, longest = 0;
        // One above the escape symbol, so the first entry passes. The strict comparison also rules
        // out duplicates.
        int previous = 4097;
        for (const HuffmanTriple* t = list + 1; t->length != 0; ++t, ++count) {
            EXPECT_LT(t->symbol, previous);  // descending symbol order
            previous = t->symbol;
            // The cast to a signed byte restores negative levels: 4064 >> 4 is 254, hence -2.
            const int level = int8_t(uint8_t(t->symbol >> 4));
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
            longestRun = std::max(longestRun, t->symbol & 15);
            shortest = std::min(shortest, t->length);
            longest = std::max(longest, t->length);
        }
        EXPECT_EQ(count, f.symbols);
        EXPECT_EQ(lowest, f.lowestLevel);
        EXPECT_EQ(highest, f.highestLevel);
        EXPECT_EQ(longestRun, 8);
        EXPECT_EQ(shortest, f.shortest);
        // Equal to the lookup width of the AC codec, so one peek decodes any listed code.
        EXPECT_EQ(longest, 12);
    }
}

}
