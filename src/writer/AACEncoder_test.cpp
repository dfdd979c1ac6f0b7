/*
 * Exercises AACEncoder through its public calls, with generated 16-bit PCM going in and a
 * collector taking the packets. int16Pcm describes the input, toneBytes makes it, and
 * encodeInBlocks runs one stream through a fresh encoder in chosen cuts, so that runs can be
 * compared packet by packet. The remaining tests cover held-back input, the output description and
 * the texts of failures. A collector has to be set before encode, as packets reach it while blocks
 * are being encoded.
 */
#include "AACEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Packed, interleaved layout: stereo gives 4 bytes a frame, so a packet's worth of 1024 frames is
// 4096 bytes, the figure the block sizes in these tests are built around.
AudioStreamBasicDescription int16Pcm(uint32_t channels, double rate = 44100)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = rate;
    description.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    description.mFormatFlags = AudioStreamBasicDescription::kFlagIsSignedInteger;
    description.mBytesPerPacket = description.mBytesPerFrame = 2 * channels;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = channels;
    description.mBitsPerChannel = 16;
    return description;
}

// A stereo tone of the given number of frames.
std::vector<uint8_t> toneBytes(int frames)
{
    // Two samples a frame and two bytes a sample: 1024 frames become 2048 samples and 4096 bytes.
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return { bytes, bytes + samples.size() * 2 };
}

// Copies each packet, so the bytes can still be compared after the encoder is gone, and checks on
// arrival that the packet description agrees with the byte count.
struct PacketCollector : AACEncoderOutput {
    void aacOutput(const void* packet, uint32_t byteCount, const AudioStreamBasicDescription& format,
                   const AudioStreamPacketDescription& description) override
    {
        const auto* bytes = static_cast<const uint8_t*>(packet);
        packets.emplace_back(bytes, bytes + byteCount);
        EXPECT_EQ(description.mDataByteSize, byteCount);
        EXPECT_EQ(format.mFormatID, AudioStreamBasicDescription::kFormatMPEG4AAC);
    }
    std::vector<std::vector<uint8_t>> packets;
};

// Encodes the stream cut into the given block sizes, the last block taking
// the rest.
std::vector<std::vector<uint8_t>> encodeInBlocks(const std::vector<uint8_t>& stream, std::vector<uint32_t> blocks)
{
    // The blocks may add up to the stream's size at most; beyond that the subtraction for the last
    // block would wrap round. An empty list sends the whole stream in one call.
    AACEncoder encoder(int16Pcm(2));
    PacketCollector collector;
    encoder.setEncoderOutput(&collector);
    size_t offset = 0;
    for (const uint32_t block : blocks) {
        encoder.encode(stream.data() + offset, block);
        offset += block;
    }
    encoder.encode(stream.data() + offset, uint32_t(stream.size() - offset));
    return collector.packets;
}

TEST(AACEncoder, PacketsDoNotDependOnHowTheInputIsCut)
{
    const auto stream = toneBytes(1024 * 8);
    const auto whole = encodeInBlocks(stream, {});
    // Keeps the comparisons below from passing on empty lists. Fewer than the eight packets' worth
    // put in is accepted, because the encoder looks ahead and nothing drains it here.
    ASSERT_GE(whole.size(), 6u);
    // The first cut completes one packet's worth only with its fifth block (4000 + 96 = 4096). The
    // second splits inside a frame: 3 + 4093 bytes make 4096, and 5000 leaves 904 bytes held for
    // the rest.
    EXPECT_EQ(encodeInBlocks(stream, { 1000, 1000, 1000, 1000, 96 }), whole);
    EXPECT_EQ(encodeInBlocks(stream, { 8192, 3, 4093, 5000 }), whole);
}

TEST(AACEncoder, HeldBackInputIsNotEncodedUntilAPacketsWorthIsThere)
{
    AACEncoder encoder(int16Pcm(2));
    PacketCollector collector;
    encoder.setEncoderOutput(&collector);
    // Four blocks of 1000 bytes stay 96 short of the 4096 needed, so neither they nor flush may
    // yield a packet.
    const auto stream = toneBytes(1024 * 4);
    for (int i = 0; i < 4; ++i)
        encoder.encode(stream.data() + i * 1000, 1000);
    encoder.flush();
    EXPECT_TRUE(collector.packets.empty());
    // Whole packets' worth passes; the encoder hands the first packets on
    // once it has looked one frame ahead.
    encoder.encode(stream.data() + 4000, 96);
    encoder.encode(stream.data() + 4096, 3 * 4096);
    EXPECT_FALSE(collector.packets.empty());
}

TEST(AACEncoder, OutputDescriptionKeepsMonoAndStereoAndMixesDownMore)
{
    struct Case {
        uint32_t inputChannels;
        uint32_t outputChannels;
    };
    for (const Case c : { Case { 1, 1 }, Case { 2, 2 }, Case { 6, 1 } }) {
        const AACEncoder encoder(int16Pcm(c.inputChannels, 48000));
        const auto output = encoder.outputASBD();
        EXPECT_EQ(output.mChannelsPerFrame, c.outputChannels) << c.inputChannels;
        EXPECT_EQ(output.mSampleRate, 48000);
        EXPECT_EQ(output.mFramesPerPacket, 1024u);
        EXPECT_EQ(output.mFormatID, AudioStreamBasicDescription::kFormatMPEG4AAC);
    }
}

TEST(AACEncoder, SetupReportsTheDividerSizeAndFailuresNameTheirStep)
{
    ::testing::internal::CaptureStdout();
    AACEncoder encoder(int16Pcm(2));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "-----DataDivider::malloc:4096\n");

    // Only std::runtime_error is turned into text; another exception type would escape and fail
    // the test. Both returns are std::string because the lambda's return type is deduced and must
    // agree.
    const auto failure = [](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    AudioStreamBasicDescription notPcm = int16Pcm(2);
    notPcm.mFormatID = AudioStreamBasicDescription::kFormatMPEG4AAC;
    EXPECT_EQ(failure([&] { AACEncoder(int16Pcm(2), 0x6D703320); }), "unable to create output asbd:1718449215");
    // The braces matter: with parentheses the statement would declare a variable named notPcm
    // instead of building an encoder from it.
    EXPECT_EQ(failure([&] { AACEncoder { notPcm }; }), "AudioConverterNew failed:1718449215");
    // Each of these once divided by zero on the first block.
    for (const auto spoil : { +[](AudioStreamBasicDescription& d) { d.mBytesPerFrame = 0; },
                              +[](AudioStreamBasicDescription& d) { d.mChannelsPerFrame = 0; },
                              +[](AudioStreamBasicDescription& d) { d.mSampleRate = 0; } }) {
        // The unary plus makes each lambda a plain function pointer, giving the list one element
        // type. Every round spoils a fresh copy, so the faults don't add up.
        AudioStreamBasicDescription spoilt = int16Pcm(2);
        spoil(spoilt);
        EXPECT_EQ(failure([&] { AACEncoder(spoilt).encode(toneBytes(1024).data(), 4096); }),
                  "AudioConverterNew failed:1718449215");
    }
    EXPECT_EQ(failure([&] { encoder.setQuality(200); }), "unable to set quality:-50");
    EXPECT_EQ(failure([&] { encoder.setQuality(127); }), "no error");
    EXPECT_EQ(failure([&] { encoder.setBitRate(96000); }), "no error");
    // One whole packet's worth, after which the bit rate that was accepted above can no longer be
    // changed.
    encoder.encode(toneBytes(1024).data(), 4096);
    EXPECT_EQ(failure([&] { encoder.setBitRate(128000); }), "unable to set bit rate:1886547824");
}

} // namespace
