/*
 * Feeds DataDivider a stream in uneven pieces and checks that the blocks it hands over, put end to
 * end, equal the stream. A second test captures standard output to see when a new size is printed.
 */
#include "DataDivider.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// One AAC frame of 16-bit mono PCM is 2048 bytes.
TEST(DataDivider, HandsOverWholeFramesAndKeepsTheRest)
{
    struct Step {
        uint32_t length;
        bool filtered;
        uint32_t outputSize;
        uint32_t kept;
    };
    // The held-back bytes carry over from row to row: 3000 leaves 952, then 952 + 5000 = 5952
    // gives two frames and 1856, and 192 more complete the next frame.
    const std::vector<Step> steps = {
        {2047, true, 0, 2047},  // not a frame yet
        {1, true, 2048, 0},     // completes exactly one
        {4096, false, 0, 0},    // whole frames pass untouched
        {3000, true, 2048, 952},
        {5000, true, 4096, 1856},
        {192, true, 2048, 0},
    };
    DataDivider divider(2048);
    std::vector<uint8_t> stream;
    std::vector<uint8_t> handedOver;
    uint8_t next = 0;
    for (const auto& step : steps) {
        std::vector<uint8_t> bytes(step.length);
        for (auto& byte : bytes)
            byte = next++;
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        const bool filtered = divider.filter(bytes.data(), step.length);
        EXPECT_EQ(filtered, step.filtered) << "after " << stream.size() << " bytes";
        if (filtered) {
            EXPECT_EQ(divider.outputSize(), step.outputSize);
            handedOver.insert(handedOver.end(), divider.output(), divider.output() + divider.outputSize());
        } else {
            // False means the input itself is the block, so the caller's bytes are taken.
            handedOver.insert(handedOver.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(divider.keptSize(), step.kept);
    }
    // Nothing is lost, reordered or repeated.
    EXPECT_EQ(handedOver, stream);
}

TEST(DataDivider, OnlyThePrintingDividerReportsANewSize)
{
    ::testing::internal::CaptureStdout();
    DataDivider silent;
    silent.setDesiredSize(4096);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    ::testing::internal::CaptureStdout();
    // Constructed inside the capture, so the single expected line also shows that the constructor
    // prints nothing.
    DataDivider printed(2048, DataDivider::SizeReport::Printed);
    printed.setDesiredSize(4096);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-----DataDivider::malloc:4096\n");
    EXPECT_EQ(printed.desiredSize(), 4096u);
}

} // namespace
