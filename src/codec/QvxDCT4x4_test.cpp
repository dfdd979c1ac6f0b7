/*
 * Checks settings records and the plain kernels against fixed numbers. Samples go forward through
 * transform and quantisation, one sub-block at a time, and coefficient bytes go back through the
 * inverse to a strip. Every test makes its own settings, freed by the owning pointer.
 */
#include "QvxDCT4x4.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Settings = SettingsPointer;

TEST(QvxDCT4x4, SettingsOfTheDocumentedLevels)
{
    // Level, then three forward and three inverse factors, in the order of the fields compared
    // below. Each forward factor is a multiple of 4, so the Q/4 of the SSSE3 kernel is exact.
    const int expected[][7] = {{2, 8192, 2152, 564, 2620, 3444, 4520},
                               {3, 5460, 1432, 376, 3932, 5164, 6780},
                               {8, 2048, 536, 140, 10484, 13768, 18080},
                               {14, 1168, 308, 80, 18352, 24096, 31640}};
    for (const auto& e : expected) {
        Settings s(createQvxDCT4x4Settings(e[0]));
        ASSERT_TRUE(s);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.get()) % 16, 0u);
        EXPECT_EQ((std::array<int, 6>{s->quantEvenEven, s->quantEvenOdd, s->quantOddOdd, s->dequantEvenEven,
                                      s->dequantEvenOdd, s->dequantOddOdd}),
                  (std::array<int, 6>{e[1], e[2], e[3], e[4], e[5], e[6]}))
            << "level " << e[0];
    }
}

int32_t quantized(const uint8_t* subBlock, int v, int h, const QvxDCT4x4Settings* s)
{
    int32_t coefficients[16];
    dct_8s_32s_C(subBlock, coefficients);
    return quantizeCoefficient(coefficients[4 * h + v], v, h, s);
}

TEST(QvxDCT4x4, FlatSubBlockKeepsItsValue)
{
    Settings s(createQvxDCT4x4Settings(2));
    uint8_t plane[64];
    std::fill(std::begin(plane), std::end(plane), 100);
    // The transform sums the 16 samples to 1600, and (1600 x 8192 + 65536) >> 17 gives 100 again.
    EXPECT_EQ(quantized(plane, 0, 0, s.get()), 100);
    for (int p = 1; p < 16; ++p)
        EXPECT_EQ(quantized(plane, kScanOrder[p].v, kScanOrder[p].h, s.get()), 0);
    int8_t coefficients[64] = {};
    for (int sb = 0; sb < 4; ++sb)
        coefficients[16 * sb] = 100 - 128;
    uint8_t strip[64];
    idct_4x_16s_8s_zig_C(strip, coefficients, s.get());
    for (uint8_t sample : strip)
        EXPECT_EQ(sample, 100);
}

TEST(QvxDCT4x4, StripedColumnsGiveTheDocumentedCoefficient)
{
    Settings s(createQvxDCT4x4Settings(2));
    uint8_t plane[64] = {};
    for (int row = 0; row < 4; ++row)
        plane[16 * row] = plane[16 * row + 3] = 255;
    int32_t coefficients[16];
    dct_8s_32s_C(plane, coefficients);
    // Each row adds 255 + 255 with weights 1, -1, -1, 1, so four rows make 2040. Times 8192 /
    // 131072 that is 127.5, which rounds up to 128.
    EXPECT_EQ(coefficients[4 * 2 + 0], 2040);
    EXPECT_EQ(quantized(plane, 0, 2, s.get()), 128);
}

TEST(QvxDCT4x4, ReconstructionIsClampedTo16Through239)
{
    Settings s(createQvxDCT4x4Settings(2));
    // With 128 added back the DC bytes mean 255, 0 and 128; the first two lie outside the range
    // and end on its limits.
    for (const auto& [dcByte, expected] : {std::pair{127, 239}, {-128, 16}, {0, 128}}) {
        int8_t coefficients[64] = {};
        for (int sb = 0; sb < 4; ++sb)
            coefficients[16 * sb] = int8_t(dcByte);
        uint8_t strip[64];
        idct_4x_16s_8s_zig_C(strip, coefficients, s.get());
        EXPECT_EQ(strip[0], expected) << "DC byte " << dcByte;
    }
}

}
