/*
 * Checks the peak and silencing helpers on one stereo float buffer, measured before and after it
 * is zeroed, and then on an empty buffer, which gives a peak of 0 and a warning from each call.
 */
#include "AudioUtil.h"

#include <gtest/gtest.h>

#include <vector>

using QVXCapture::AudioSampleBuffer;

namespace {

AudioSampleBuffer stereoFloats(const std::vector<float>& samples)
{
    AudioSampleBuffer buffer;
    buffer.description = media::AudioStreamDescription::linearPCM(44100, 2, 32, true);
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    buffer.bytes.assign(bytes, bytes + samples.size() * sizeof(float));
    return buffer;
}

} // namespace

// The peak is the loudest sample of the whole frames: a half frame at the end does not count.
TEST(AudioUtil, PeakOfWholeFramesAndSilencedBuffers)
{
    // Five floats are 20 bytes: two stereo frames of 8 bytes and half of a third. The 0.9 lies in
    // that half, which leaves 0.75 as the peak.
    AudioSampleBuffer buffer = stereoFloats({0.25f, -0.75f, 0.5f, 0.1f, 0.9f});
    EXPECT_FLOAT_EQ(AudioUtil::calculatePeaksForSample(buffer), 0.75f);
    // Eight bytes are one frame, 0.25 and -0.75, and the peak ignores the sign.
    EXPECT_FLOAT_EQ(AudioUtil::calculatePeaksForSample(buffer.bytes.data(), 8, buffer.description), 0.75f);
    EXPECT_EQ(AudioUtil::calculatePeaksForSample(nullptr, 8, buffer.description), 0);

    AudioUtil::zeroOutBuffer(buffer);
    EXPECT_EQ(AudioUtil::calculatePeaksForSample(buffer), 0);
    // Silencing clears the samples but keeps the buffer's length.
    EXPECT_EQ(buffer.bytes.size(), 5 * sizeof(float));

    AudioSampleBuffer empty;
    testing::internal::CaptureStdout();
    AudioUtil::zeroOutBuffer(empty);
    EXPECT_EQ(AudioUtil::calculatePeaksForSample(empty), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING:Invalid length in block bufferWARNING:Invalid length in block buffer");
}
