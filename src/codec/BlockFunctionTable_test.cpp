/*
 * Checks the block function table, the processor class limits, the pixel format helpers and the
 * block comparisons. Expected converters depend on has_avx2(), so the table test holds on
 * processors with and without AVX2. The environment test works out its expectations from
 * QVX_CPU_FEATURES and the compiler's own processor checks.
 */
#include "BlockFunctionTable.h"
#include "Converters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(BlockFunctionTable, ColumnsFollowTheProcessorClass)
{
    const BlockFunctionRow* rgb = findBlockFunctionRow(kPixelFormatRGB);
    const BlockFunctionRow* rgba = findBlockFunctionRow(kPixelFormatRGBA);
    ASSERT_TRUE(rgb && rgba);
    // The SSSE3 class takes the AVX2 converters where the processor has AVX2.
    const bool avx2 = has_avx2();
    EXPECT_EQ(rgb->encoder(ProcessorClass::SSSE3), avx2 ? &RGBtoYUV16x8_AVX2 : &RGBtoYUV16x8_SSSE3);
    EXPECT_EQ(rgb->decoder(ProcessorClass::SSSE3), avx2 ? &YUVtoRGB16x8_AVX2 : &YUVtoRGB16x8_SSSE3);
    EXPECT_EQ(rgb->encoder(ProcessorClass::SSE2), &RGBtoYUV16x8_SSE2);
    EXPECT_EQ(rgb->decoder(ProcessorClass::SSE2), &YUVtoRGB16x8_SSE2);
    EXPECT_EQ(rgb->encoder(ProcessorClass::Plain), &RGBtoYUV16x8);
    // RGBA has no SSSE3 converter of its own, so without AVX2 this class is expected to give the
    // SSE2 one.
    EXPECT_EQ(rgba->encoder(ProcessorClass::SSSE3), avx2 ? &RGBAtoYUV16x8_AVX2 : &RGBAtoYUV16x8_SSE2);
    EXPECT_EQ(rgba->encoder(ProcessorClass::SSE2), &RGBAtoYUV16x8_SSE2);
}

TEST(BlockFunctionTable, DirectionsEachFormatSupports)
{
    struct Case {
        uint32_t format;
        bool encodes, decodes;
    };
    // Formats 0 and 8 to 10 have no row at all; format 2 only decodes, and 6 and 7 only encode.
    const Case cases[] = {{0, false, false}, {1, true, true},  {2, false, true},  {3, true, true},
                          {4, true, true},   {5, true, true},  {6, true, false},  {7, true, false},
                          {8, false, false}, {9, false, false}, {10, false, false}};
    for (const Case& c : cases) {
        const BlockFunctionRow* row = findBlockFunctionRow(_PixelFormat(c.format));
        // The row is tested first, so a format without one counts as not encoding and its null
        // pointer is not followed.
        EXPECT_EQ(row && row->encoderPlain, c.encodes) << "format " << c.format;
        EXPECT_EQ(row && row->decoderPlain, c.decodes) << "format " << c.format;
    }
}

// Run again by CTest under each cap and under a value the switch does not
// know, which must count as "plain".
TEST(BlockFunctionTable, EnvironmentCapsTheProcessorClass)
{
    const char* value = std::getenv("QVX_CPU_FEATURES");
    const std::string cap = value ? value : "";
    // A variable set to nothing counts the same as one that is not set.
    const bool unset = cap.empty();
    const bool sse2Allowed = unset || cap == "sse2" || cap == "ssse3";
    const bool ssse3Allowed = unset || cap == "ssse3";
    __builtin_cpu_init();
    EXPECT_EQ(has_sse2() == 1, sse2Allowed && __builtin_cpu_supports("sse2")) << cap;
    EXPECT_EQ(has_ssse3() == 1, ssse3Allowed && __builtin_cpu_supports("ssse3")) << cap;
    // Any cap turns AVX2 off, even "ssse3", so it is expected only when the variable is unset.
    EXPECT_EQ(has_avx2() == 1, unset && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2")) << cap;
    if (!sse2Allowed) {
        EXPECT_EQ(currentProcessorClass(), ProcessorClass::Plain) << cap;
    }
}

TEST(PixelFormat, SizesAndPlanarity)
{
    const int expected[] = {0, 4, 4, 4, 3, 3, 2, 2, 0, 0, 0};
    for (uint32_t format = 0; format <= 10; ++format) {
        EXPECT_EQ(pixelFormatBytesPerPixel(_PixelFormat(format)), expected[format]) << format;
        EXPECT_EQ(pixelFormatIsPlanar(_PixelFormat(format)), format == 8 || format == 9) << format;
    }
}

TEST(PixelFormat, ToRGBWidensSixteenBitFields)
{
    const uint8_t white565[] = {0xFF, 0xFF}, red555[] = {0x00, 0x7C}, bgra[] = {1, 2, 3, 4};
    EXPECT_EQ(toRGB(white565, kPixelFormatRGB565), 0x00FFFFFFu);
    // The two bytes read as 0x7C00 in little-endian order: the top five-bit field is 31, which
    // widens to 255 and lands in the low byte of the result.
    EXPECT_EQ(toRGB(red555, kPixelFormatBGR555), 0x000000FFu);
    EXPECT_EQ(toRGB(bgra, kPixelFormatBGRA), 3u | 2u << 8 | 1u << 16);
    EXPECT_EQ(toRGB(bgra, kPixelFormatYV12), 0u);
}

TEST(BlockCompare, ComparesOnlyTheGivenRectangle)
{
    std::vector<uint8_t> a(64 * 8, 7), b = a;
    EXPECT_EQ(qvx_block_equal_16x8_32bpp_partial(a.data(), 64, b.data(), 64, 16, 8), 1);
    b[3] = 8;  // alpha byte of the first pixel counts
    EXPECT_EQ(qvx_block_equal_16x8_32bpp_partial(a.data(), 64, b.data(), 64, 16, 8), 0);
    // The alpha byte still differs here, but a height of 0 compares nothing.
    EXPECT_EQ(qvx_block_equal_16x8_32bpp_partial(a.data(), 64, b.data(), 64, 16, 0), 1);
    b[3] = 7;
    // Byte 9 starts the fourth pixel: width 3 stops at byte 8 and sees no change, width 4 reaches
    // byte 11 and does.
    b[3 * 3] = 9;  // fourth 24-bit pixel
    EXPECT_EQ(qvx_block_equal_16x8_24bpp_partial(a.data(), 48, b.data(), 48, 3, 8), 1);
    EXPECT_EQ(qvx_block_equal_16x8_24bpp_partial(a.data(), 48, b.data(), 48, 4, 8), 0);
    EXPECT_EQ(qvx_block_equal_16x8_16bpp_partial(a.data(), 32, b.data(), 32, 17, 8), 1);
}

}
