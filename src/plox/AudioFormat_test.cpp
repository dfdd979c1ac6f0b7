/*
 * Checks that formats compare by value and that block size and the stereo test follow the channel
 * layout.
 */
#include "AudioFormat.h"

#include <gtest/gtest.h>

namespace PLOX {
namespace {

TEST(AudioFormat, EqualityComparesEveryField)
{
    const auto interleaved = AudioFormat::create16BitSignedInterleaved(44100, 2);
    EXPECT_EQ(interleaved, AudioFormat(44100, 2, 16, false, true));
    EXPECT_NE(interleaved, AudioFormat::create16BitSignedNonInterleaved(44100, 2));
    EXPECT_NE(interleaved, AudioFormat::create16BitSignedInterleaved(48000, 2));
    // Both are 32-bit mono at the same rate, so only the float flag can tell them apart.
    EXPECT_NE(AudioFormat::create32BitFloatInterleaved(44100, 1), AudioFormat(44100, 1, 32, false, true));
    EXPECT_EQ(AudioFormat(), NoAudio);
}

TEST(AudioFormat, BlockSizeCountsChannelsOnlyWhenInterleaved)
{
    struct Case {
        AudioFormat format;
        int blockSize;
        bool nonInterleavedStereo;
    };
    // Interleaved float with six channels needs 6 * 4 = 24 bytes, while non-interleaved stereo
    // stays at the 4 bytes of a single sample.
    const Case cases[] = {
        {AudioFormat::create16BitSignedInterleaved(44100, 1), 2, false},
        {AudioFormat::create16BitSignedInterleaved(44100, 2), 4, false},
        {AudioFormat::create32BitFloatNonInterleaved(48000, 2), 4, true},
        {AudioFormat::create32BitFloatInterleaved(48000, 6), 24, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format.blockSize(), c.blockSize);
        EXPECT_EQ(c.format.isNonInterleavedStereo(), c.nonInterleavedStereo);
    }
}

} // namespace
} // namespace PLOX
