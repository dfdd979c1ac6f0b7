/*
 * Checks the two-byte AAC configuration, the choice of output rate and the settings an encoder
 * reports. The cases are tables run in a loop, and no MP4 file is needed for them. Where an error
 * is expected, its message is compared as well as its type.
 */
#include "AACEncoder.h"
#include "AACTrackImpl.h"
#include "FFmpegAACEncoder.h"

#include <gtest/gtest.h>

#include <optional>

namespace PLOX {
namespace {

// Leaves bitRate and bitsPerSample at zero, so an encoder made from these settings has to find a
// bit rate by itself.
AACSettings lowComplexity(std::uint32_t sampleRate, std::uint8_t channels)
{
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.numChannels = channels;
    settings.sampleRate = sampleRate;
    return settings;
}

TEST(AACTrack, AudioSpecificConfigCarriesTypeRateAndChannels)
{
    struct Case {
        std::uint32_t sampleRate;
        std::uint8_t channels;
        std::array<std::uint8_t, 2> config;
    };
    // For 48000 Hz stereo the parts are 0x1000 for LC, 3 << 7 = 0x180 and 2 << 3 = 0x10, together
    // 0x1190. At 8000 Hz the index is 11, which gives 0x1590.
    const Case cases[] = {
        {44100, 1, {0x12, 0x08}},
        {48000, 2, {0x11, 0x90}},
        {8000, 6, {0x15, 0x90}}, // more than two channels declares stereo
    };
    for (const auto& c : cases)
        EXPECT_EQ(AACTrackImpl::audioSpecificConfig(lowComplexity(c.sampleRate, c.channels)), c.config)
            << c.sampleRate << " Hz";
    EXPECT_THROW(
        {
            try {
                AACTrackImpl::audioSpecificConfig(lowComplexity(45000, 1));
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Invalid sample rate");
                // Rethrown so that EXPECT_THROW still sees the exception after its text was
                // compared.
                throw;
            }
        },
        std::runtime_error);
}

TEST(AACEncoder, OffersOnlyRatesItCanProduceAndTheHighestAboveThemAll)
{
    struct Case {
        std::uint32_t requested;
        std::optional<std::uint32_t> produced;
    };
    // An empty result means the rate must be refused: 45000 lies between two valid rates and is
    // not rounded, and 100 is below them all. Rates above 96000 come down to 96000.
    const Case cases[] = {{44100, 44100}, {48000, 48000}, {7350, 7350},   {96000, 96000},
                          {45000, {}},    {100, {}},      {192000, 96000}, {96001, 96000}};
    for (const auto& c : cases) {
        if (c.produced) {
            EXPECT_EQ(FFmpegAACEncoder::outputSampleRate(c.requested), *c.produced);
        } else {
            try {
                FFmpegAACEncoder::outputSampleRate(c.requested);
                // Reached only when nothing was thrown; without it an accepted rate would pass
                // unnoticed.
                ADD_FAILURE() << c.requested << " Hz was accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Unsupported Sample Rate");
            }
        }
    }
}

TEST(AACEncoder, ReportsTheStreamItProduces)
{
    struct Case {
        AudioFormat format;
        std::uint8_t channels;
    };
    const Case cases[] = {
        {AudioFormat::create16BitSignedInterleaved(44100, 1), 1},
        {AudioFormat::create32BitFloatInterleaved(48000, 2), 2},
        {AudioFormat::create16BitSignedInterleaved(48000, 6), 1}, // mixed down to mono
    };
    // The requested channel count is that of the PCM, so the six-channel case asks for 6 and must
    // be told 1.
    for (const auto& c : cases) {
        const auto encoder = AACEncoder::create(
            c.format, lowComplexity(static_cast<std::uint32_t>(c.format.sampleRate()),
                                    static_cast<std::uint8_t>(c.format.numChannels())));
        const AACSettings settings = encoder->aacSettings();
        EXPECT_EQ(settings.objectType, AACSettings::kObjectTypeLC);
        EXPECT_EQ(settings.numChannels, c.channels);
        EXPECT_EQ(settings.sampleRate, static_cast<std::uint32_t>(c.format.sampleRate()));
        // The request carried a bit rate of 0, so a positive value shows that the encoder reports
        // its own.
        EXPECT_GT(settings.bitRate, 0u);
        EXPECT_FALSE(encoder->emitsADTSHeader());
    }
}

} // namespace
} // namespace PLOX
