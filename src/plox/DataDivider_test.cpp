/*
 * Feeds one divider a run of uneven blocks and checks, after each, the answer, the output size and
 * the bytes kept. The steps depend on each other, since what one leaves behind is the start of the
 * next. A final comparison of all input with all output covers content as well as sizes.
 */
#include "DataDivider.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace PLOX {
namespace {

// One AAC frame of 16-bit mono PCM is 2048 bytes.
TEST(DataDivider, HandsOverWholeFramesAndKeepsTheRest)
{
    struct Step {
        std::uint32_t length;
        bool filtered;
        std::uint32_t outputSize;
        std::uint32_t kept;
    };
    // The 952 bytes left by 3000 count towards the next step, and the 1856 left there need exactly
    // 192 more to reach 2048.
    const std::vector<Step> steps = {
        {2047, true, 0, 2047},  // not a frame yet
        {1, true, 2048, 0},     // completes exactly one
        {4096, false, 0, 0},    // whole frames pass untouched
        {3000, true, 2048, 952},
        {5000, true, 4096, 1856},
        {192, true, 2048, 0},
    };
    DataDivider divider(2048);
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> handedOver;
    std::uint8_t next = 0;
    for (const auto& step : steps) {
        std::vector<std::uint8_t> bytes(step.length);
        for (auto& byte : bytes)
            byte = next++;
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        const bool filtered = divider.filter(bytes.data(), step.length);
        EXPECT_EQ(filtered, step.filtered) << "after " << stream.size() << " bytes";
        if (filtered) {
            EXPECT_EQ(divider.outputSize(), step.outputSize);
            handedOver.insert(handedOver.end(), divider.output(), divider.output() + divider.outputSize());
        } else {
            // After false the divider's output is not this step's data, so the input itself is
            // taken.
            handedOver.insert(handedOver.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(divider.keptSize(), step.kept);
    }
    // Nothing is lost, reordered or repeated.
    EXPECT_EQ(handedOver, stream);
}

} // namespace
} // namespace PLOX
