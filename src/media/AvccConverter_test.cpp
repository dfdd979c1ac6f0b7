/*
 * Byte sequences with known results check how units are split and how their lengths are written.
 */
#include "AvccConverter.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(AvccConverter, SplitsAtEitherStartCode)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> annexB;
        std::vector<uint8_t> avcc;
    };
    // In the trailing zeros case the second start code is matched at index 7, so the first unit is
    // cut as 06 05 00 00 and loses its two zeros. Two start codes in a row enclose an empty unit,
    // which gets no length entry.
    const Case cases[] = {
        { "empty", {}, {} },
        { "no start code", { 0x65, 0x88 }, {} },
        { "3-byte", { 0, 0, 1, 0x67, 0x42 }, { 0, 0, 0, 2, 0x67, 0x42 } },
        { "4-byte then 3-byte",
          { 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE },
          { 0, 0, 0, 2, 0x67, 0x42, 0, 0, 0, 2, 0x68, 0xCE } },
        { "trailing zeros dropped", { 0, 0, 1, 0x06, 0x05, 0, 0, 0, 0, 1, 0x65 },
          { 0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 1, 0x65 } },
        { "empty unit skipped", { 0, 0, 1, 0, 0, 1, 0x41 }, { 0, 0, 0, 1, 0x41 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvccConverter::toAvcc(c.annexB), c.avcc) << c.name;
}

TEST(AvccConverter, LongUnitsGetFourByteLengths)
{
    std::vector<uint8_t> annexB = { 0, 0, 1, 0x65 };
    // The header byte 0x65 and 70000 more make a unit of 70001 bytes, or 0x00011171, which needs
    // more than two length bytes.
    annexB.resize(4 + 70000, 0x11);
    const auto avcc = AvccConverter::toAvcc(annexB);
    ASSERT_EQ(avcc.size(), 4u + 70001);
    EXPECT_EQ((std::vector<uint8_t>(avcc.begin(), avcc.begin() + 4)), (std::vector<uint8_t> { 0, 1, 0x11, 0x71 }));
    EXPECT_EQ(AvccConverter::nalType(AvccConverter::splitAnnexB(annexB)[0]), 5);
}

} // namespace
} // namespace media
