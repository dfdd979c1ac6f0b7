/*
 * Runs sine tones through the converter and judges the result by length, measured pitch and
 * channel separation, as exact samples would depend on the resampler's filter. The cases cover
 * chunked input, both layouts, planes in separate buffers, and a change of channel count and
 * sample format. The refusal cases start from non-empty outputs or a working converter, so that
 * leftovers of an earlier state would show.
 */
#include "SampleRateConverter.h"

#include "TestDecoder.h"

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(SampleRateConverter, ChunkLengthsFollowTheRateRatio)
{
    SampleRateConverter converter;
    ASSERT_TRUE(converter.init(AudioStreamDescription::linearPCM(48000, 1, 16, false), 44100));
    EXPECT_EQ(converter.outputASBD().sampleRate, 44100);
    EXPECT_EQ(converter.outputASBD().bytesPerFrame, 2u);
    EXPECT_EQ(converter.inputASBD().sampleRate, 48000);

    const auto pcm = test::tone(1000, 48000, 48000);
    std::vector<float> converted;
    uint32_t firstChunk = 0;
    // The index counts samples and the length bytes: 48000 samples go in as 20 chunks of 2400
    // samples, or 4800 bytes.
    for (size_t at = 0; at < pcm.size(); at += 2400) {
        const void* out = nullptr;
        uint32_t outLength = 0;
        converter.convertData(pcm.data() + at, 4800, &out, &outLength);
        if (at == 0)
            firstChunk = outLength;
        const auto* samples = static_cast<const int16_t*>(out);
        for (uint32_t i = 0; i < outLength / 2; ++i)
            converted.push_back(samples[i] / 32768.0f);
    }
    // The resampler's filter holds back a few frames at first, never more.
    EXPECT_LE(firstChunk, 4410u);
    // 2400 frames at 48000 become 2205 at 44100, which is 4410 bytes. Holding back up to 64 frames
    // of 2 bytes still leaves 4282.
    EXPECT_GE(firstChunk, 4410u - 2 * 64);
    // Nothing flushes the resampler at the end, so its last few frames are missing from the total.
    EXPECT_NEAR(double(converted.size()), 44100, 64);
    // Frames lost or repeated where chunks meet would shift the zero crossings and with them the
    // measured pitch.
    EXPECT_NEAR(test::measuredFrequency(converted, 44100), 1000, 2);
}

TEST(SampleRateConverter, ChannelsStayApartInEitherLayout)
{
    for (const bool interleaved : { true, false }) {
        SCOPED_TRACE(interleaved ? "interleaved" : "non-interleaved");
        constexpr int kFrames = 4800;
        std::vector<float> pcm(2 * kFrames, 0.0f);
        const auto left = test::tone(440, 48000, kFrames);
        // Only the left channel gets the tone: at every second sample when interleaved, else in
        // the first half of the buffer. The right channel stays silent.
        for (int i = 0; i < kFrames; ++i)
            pcm[interleaved ? 2 * i : i] = left[i] / 32768.0f;

        SampleRateConverter converter;
        ASSERT_TRUE(converter.init(AudioStreamDescription::linearPCM(48000, 2, 32, true, interleaved), 44100));
        const void* out = nullptr;
        uint32_t outLength = 0;
        converter.convertData(pcm.data(), static_cast<uint32_t>(pcm.size() * sizeof(float)), &out, &outLength);
        // A frame is two 4-byte floats in either layout.
        const size_t frames = outLength / 8;
        // 4800 frames at 48000 correspond to 4410 at 44100; the lower limit allows for the
        // filter's delay.
        ASSERT_GT(frames, 4300u);
        const auto* samples = static_cast<const float*>(out);
        std::vector<float> leftOut;
        float rightPeak = 0;
        for (size_t i = 0; i < frames; ++i) {
            leftOut.push_back(interleaved ? samples[2 * i] : samples[i]);
            // In the non-interleaved case the right plane is looked for directly behind the
            // converted left samples. If the planes were still spaced by capacity, this index
            // would miss the start of the right one.
            rightPeak = std::max(rightPeak, std::abs(interleaved ? samples[2 * i + 1] : samples[frames + i]));
        }
        EXPECT_NEAR(test::measuredFrequency(leftOut, 44100), 440, 3);
        EXPECT_LT(rightPeak, 1e-3f);
    }
}

// Decoders hand out planes that lie apart; the player wants them interleaved
// at its output rate.
TEST(SampleRateConverter, InterleavesPlanesThatLieApart)
{
    constexpr int kFrames = 4410;
    const auto left = test::tone(440, 44100, kFrames);
    const auto right = test::tone(660, 44100, kFrames);
    // Each channel has its own allocation, so a converter that took the planes for one continuous
    // block would not find the right channel.
    std::vector<float> leftPlane(kFrames), gap(100, 9.0f), rightPlane(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        leftPlane[i] = left[i] / 32768.0f;
        rightPlane[i] = right[i] / 32768.0f;
    }
    SampleRateConverter converter;
    ASSERT_TRUE(converter.init(AudioStreamDescription::linearPCM(44100, 2, 32, true, false),
                               AudioStreamDescription::linearPCM(48000, 2, 32, true, true)));
    // The two pitches differ, so swapped or mixed channels would show in the measurements below.
    const uint8_t* planes[] = { reinterpret_cast<const uint8_t*>(leftPlane.data()),
                                reinterpret_cast<const uint8_t*>(rightPlane.data()) };
    const void* out = nullptr;
    uint32_t outLength = 0;
    converter.convertPlanes(planes, kFrames, &out, &outLength);
    const size_t frames = outLength / 8;
    // 4410 frames at 44100 correspond to 4800 at 48000, less what the filter holds back.
    ASSERT_GT(frames, 4700u);
    const auto* samples = static_cast<const float*>(out);
    std::vector<float> leftOut, rightOut;
    for (size_t i = 0; i < frames; ++i) {
        leftOut.push_back(samples[2 * i]);
        rightOut.push_back(samples[2 * i + 1]);
    }
    EXPECT_NEAR(test::measuredFrequency(leftOut, 48000), 440, 3);
    EXPECT_NEAR(test::measuredFrequency(rightOut, 48000), 660, 3);

    SampleRateConverter interleavedInput;
    ASSERT_TRUE(interleavedInput.init(AudioStreamDescription::linearPCM(44100, 2, 32, true, true), 48000));
    // out and outLength still hold the previous result here, so the checks also show that a
    // refused call clears them.
    interleavedInput.convertPlanes(planes, kFrames, &out, &outLength);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outLength, 0u);
}

// Mono 16-bit microphone input into a stereo float layout: both channels
// carry the tone at its own pitch, one after the other.
TEST(SampleRateConverter, ConvertsChannelCountAndSampleFormatToo)
{
    SampleRateConverter converter;
    ASSERT_TRUE(converter.init(AudioStreamDescription::linearPCM(48000, 1, 16, false),
                               AudioStreamDescription::linearPCM(44100, 2, 32, true)));
    EXPECT_EQ(converter.outputASBD().bytesPerFrame, 8u);
    const auto pcm = test::tone(1000, 48000, 48000);
    const void* out = nullptr;
    uint32_t outLength = 0;
    // A whole second goes in as one call, at 2 bytes a sample.
    converter.convertData(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), &out, &outLength);
    const size_t frames = outLength / 8;
    EXPECT_NEAR(double(frames), 44100, 64);
    const auto* samples = static_cast<const float*>(out);
    std::vector<float> left;
    for (size_t i = 0; i < frames; ++i) {
        left.push_back(samples[2 * i]);
        // The single input channel is mixed into both outputs with the same gain, so exact
        // equality can be asked for.
        ASSERT_EQ(samples[2 * i], samples[2 * i + 1]) << i;
    }
    EXPECT_NEAR(test::measuredFrequency(left, 44100), 1000, 2);

    AudioStreamDescription aac = AudioStreamDescription::linearPCM(44100, 2, 16, false);
    // The PCM fields stay filled in, so the format ID alone has to cause the refusal.
    aac.formatID = AudioStreamDescription::kFormatMPEG4AAC;
    EXPECT_FALSE(converter.init(AudioStreamDescription::linearPCM(48000, 1, 16, false), aac));
    // The converter worked a moment ago. Had the failed init kept the old resampler, these 4800
    // bytes would give output.
    converter.convertData(pcm.data(), 4800, &out, &outLength);
    EXPECT_EQ(outLength, 0u);
}

TEST(SampleRateConverter, InitRefusesWhatItCannotConvert)
{
    AudioStreamDescription aac = AudioStreamDescription::linearPCM(48000, 1, 16, false);
    aac.formatID = AudioStreamDescription::kFormatMPEG4AAC;
    // In order: a compressed format, a sample size FFmpeg has no packed format for, no channels,
    // and a rate of zero.
    const AudioStreamDescription refused[] = {
        aac,
        AudioStreamDescription::linearPCM(48000, 1, 24, false),
        AudioStreamDescription::linearPCM(48000, 0, 16, false),
        AudioStreamDescription::linearPCM(0, 1, 16, false),
    };
    for (const auto& input : refused) {
        SampleRateConverter converter;
        EXPECT_FALSE(converter.init(input, 44100));
        // The outputs start non-null and non-zero, so the checks prove that the call itself resets
        // them.
        const void* out = &input;
        uint32_t outLength = 7;
        const int16_t pcm[4] = {};
        converter.convertData(pcm, sizeof pcm, &out, &outLength);
        EXPECT_EQ(outLength, 0u);
        EXPECT_EQ(out, nullptr);
    }
}

} // namespace
} // namespace media
