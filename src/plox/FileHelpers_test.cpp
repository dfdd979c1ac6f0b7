#include "FileHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace PLOX {
namespace {

TEST(FileHelpers, SwapIntReversesBytes)
{
    EXPECT_EQ(swapInt(std::uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(swapInt(std::uint32_t{0x11223344}), 0x44332211u);
    EXPECT_EQ(swapInt(std::uint64_t{0x0102030405060708}), 0x0807060504030201u);
}

TEST(FileHelpers, StreamPositionsAndSizes)
{
    std::stringstream stream;
    stream << "0123456789";
    stream.seekg(3);
    EXPECT_EQ(calcFileSize(stream), 10);
    EXPECT_EQ(fileReadPosOf(stream), 3);

    seekWritePos(stream, 4);
    stream << 'x';
    EXPECT_EQ(fileWritePosOf(stream), 5);
    EXPECT_EQ(stream.str(), "0123x56789");

    EXPECT_EQ(calcFileSize("/nonexistent/file"), -1);
    stream.setstate(std::ios::failbit);
    EXPECT_EQ(fileReadPosOf(stream), -1);
    EXPECT_EQ(fileWritePosOf(stream), -1);
}

} // namespace
} // namespace PLOX
