/*
 * The tests encode generated PCM, collect the packets through the handler and decode them again to
 * measure the tone's frequency. Others check the description the encoder gives of its stream and
 * the inputs its constructor refuses. The collector has to be attached before the first encode
 * call, because packets are handed out during encode and flush.
 */
#include "AacEncoder.h"

#include "MediaError.h"
#include "TestDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace media {
namespace {

using test::TestDecoder;

// The three vectors run in parallel: index i in each belongs to the same packet.
struct Collected {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> pts;
    std::vector<int64_t> durations;
};

// The handler keeps a reference, so collected must outlive the encoder's last encode or flush.
// Packet bytes are copied because the packet itself merely points at them.
void collectInto(AacEncoder& encoder, Collected& collected)
{
    encoder.setPacketHandler([&collected](const AacEncoder::Packet& packet) {
        collected.packets.emplace_back(packet.data, packet.data + packet.size);
        collected.pts.push_back(packet.pts);
        collected.durations.push_back(packet.duration);
    });
}

// Feeds the PCM in uneven pieces, as capture callbacks deliver it.
void encodeInPieces(AacEncoder& encoder, const std::vector<int16_t>& pcm, size_t pieceBytes)
{
    // pieceBytes has to be a multiple of the frame size, or encode would drop the odd bytes of a
    // piece. One second of mono 16-bit PCM at 44100 Hz is 88200 bytes, so pieces of 1000 bytes
    // give 88 full ones and a last one of 200.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const size_t total = pcm.size() * sizeof(int16_t);
    for (size_t at = 0; at < total; at += pieceBytes)
        encoder.encode(bytes + at, static_cast<uint32_t>(std::min(pieceBytes, total - at)));
}

TEST(AacEncoder, ToneSurvivesEncodingWithContiguousPackets)
{
    constexpr int kFrames = 44100;
    AacEncoder encoder(AudioStreamDescription::linearPCM(44100, 1, 16, false));
    Collected collected;
    collectInto(encoder, collected);
    encodeInPieces(encoder, test::tone(1000, 44100, kFrames), 1000);
    encoder.flush();

    ASSERT_FALSE(collected.packets.empty());
    EXPECT_EQ(collected.pts.front(), -encoder.primingFrames());
    for (size_t i = 0; i < collected.pts.size(); ++i) {
        EXPECT_EQ(collected.pts[i], -encoder.primingFrames() + int64_t(i) * AacEncoder::kFramesPerPacket) << i;
        // The last packet is left out because its duration may be shorter: 44100 samples are 43
        // full frames and a rest of 68.
        if (i + 1 < collected.pts.size()) {
            EXPECT_EQ(collected.durations[i], AacEncoder::kFramesPerPacket) << i;
        }
    }
    // Packets cover the priming and every input frame, and no more than one
    // packet beyond.
    const int64_t end = collected.pts.back() + collected.durations.back();
    // The priming is outweighed by the negative first timestamp, so the end must fall exactly on
    // the input length.
    EXPECT_EQ(end, kFrames);

    const std::vector<float> decoded = TestDecoder::decodeAac(encoder.audioSpecificConfig(), collected.packets);
    ASSERT_GE(decoded.size(), size_t(kFrames));
    // Skips the priming and measures 2048 samples less than were fed in, which keeps the span
    // within the decoded data as long as the priming is at most 2048.
    const std::span<const float> audible(decoded.data() + encoder.primingFrames(), kFrames - 2048);
    EXPECT_NEAR(test::measuredFrequency(audible, 44100), 1000, 5);
}

TEST(AacEncoder, DescribesTheStreamItMakes)
{
    struct Case {
        AudioStreamDescription input;
        int channels;
        std::vector<uint8_t> configStart;
    };
    // The last case expects the same configuration start as the mono one at 44100 Hz, since the
    // stream describes the mixed-down output and not the six input channels.
    const Case cases[] = {
        { AudioStreamDescription::linearPCM(44100, 1, 16, false), 1, { 0x12, 0x08 } },
        { AudioStreamDescription::linearPCM(48000, 2, 16, false), 2, { 0x11, 0x90 } },
        { AudioStreamDescription::linearPCM(48000, 2, 32, true, false), 2, { 0x11, 0x90 } },
        // More than two channels are mixed down to mono.
        { AudioStreamDescription::linearPCM(44100, 6, 32, true), 1, { 0x12, 0x08 } },
    };
    for (const Case& c : cases) {
        AacEncoder encoder(c.input);
        EXPECT_EQ(encoder.channels(), c.channels);
        // The default rate follows the output channels, so six input channels give 64000, not
        // 384000.
        EXPECT_EQ(encoder.bitRate(), 64000 * c.channels);
        const auto config = encoder.audioSpecificConfig();
        ASSERT_GE(config.size(), 2u);
        // Just the first two bytes are compared; the configuration may be longer.
        EXPECT_EQ(std::vector<uint8_t>(config.begin(), config.begin() + 2), c.configStart);
    }
}

TEST(AacEncoder, StereoFloatKeepsBothChannels)
{
    // Left a tone, right silence, interleaved float.
    std::vector<float> pcm(2 * 8192, 0.0f);
    const auto left = test::tone(440, 48000, 8192);
    // Dividing by 32768 brings 16-bit samples into the range from -1 to just under 1. Odd indexes,
    // the right channel, keep their zeros.
    for (size_t i = 0; i < left.size(); ++i)
        pcm[2 * i] = left[i] / 32768.0f;
    AacEncoder encoder(AudioStreamDescription::linearPCM(48000, 2, 32, true));
    Collected collected;
    collectInto(encoder, collected);
    // A single call with 8192 frames, which is exactly eight full frames, so flush finds the FIFO
    // empty and just drains the codec.
    encoder.encode(pcm.data(), static_cast<uint32_t>(pcm.size() * sizeof(float)));
    encoder.flush();
    int channels = 0;
    const auto decoded = TestDecoder::decodeAac(encoder.audioSpecificConfig(), collected.packets, &channels);
    EXPECT_EQ(channels, 2);
    ASSERT_GE(decoded.size(), 8192u);
    const std::span<const float> audible(decoded.data() + encoder.primingFrames(), 8192 - 2048);
    EXPECT_NEAR(test::measuredFrequency(audible, 48000), 440, 5);
}

TEST(AacEncoder, RefusesInputItCannotRead)
{
    AudioStreamDescription aac = AudioStreamDescription::linearPCM(44100, 1, 16, false);
    aac.formatID = AudioStreamDescription::kFormatMPEG4AAC;
    // The three inputs fail for different reasons: a format that is not PCM, a depth of 24 bits
    // with no matching sample format, and a channel count of zero, which the sample format alone
    // would let through.
    for (const auto& input : { aac, AudioStreamDescription::linearPCM(44100, 1, 24, false),
                               AudioStreamDescription::linearPCM(44100, 0, 16, false) })
        EXPECT_THROW(AacEncoder { input }, MediaError);
}

} // namespace
} // namespace media
