/*
 * Silences sample buffers and measures their peak. The overloads that take an AudioSampleBuffer
 * turn away an empty one with a warning, then hand its bytes to the pointer versions, which do the
 * work. Nothing is kept between calls.
 */
#include "AudioUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void AudioUtil::zeroOutBuffer(uint8_t* bytes, uint32_t length)
{
    if (bytes != nullptr)
        std::memset(bytes, 0, length);
}

void AudioUtil::zeroOutBuffer(QVXCapture::AudioSampleBuffer& sampleBuffer)
{
    if (sampleBuffer.bytes.empty()) {
        std::printf("WARNING:Invalid length in block buffer");
        return;
    }
    zeroOutBuffer(sampleBuffer.bytes.data(), static_cast<uint32_t>(sampleBuffer.bytes.size()));
}

float AudioUtil::calculatePeaksForSample(const uint8_t* samples, uint32_t byteCount,
                                         const media::AudioStreamDescription& description)
{
    const uint32_t frameBytes = description.bytesPerFrameAllChannels();
    if (samples == nullptr || frameBytes == 0)
        return 0;
    // The integer division drops a partial frame at the end: 20 bytes in 8-byte frames give 2
    // frames, so 16 bytes and 4 floats.
    const size_t values = static_cast<size_t>(byteCount / frameBytes) * frameBytes / sizeof(float);
    float peak = 0;
    for (size_t index = 0; index < values; ++index) {
        float value;
        // A byte pointer need not be aligned for a float, hence the copy.
        std::memcpy(&value, samples + index * sizeof value, sizeof value);
        // A NaN sample fails the comparison inside max, so the peak found so far stays.
        peak = std::max(peak, std::fabs(value));
    }
    return peak;
}

float AudioUtil::calculatePeaksForSample(const QVXCapture::AudioSampleBuffer& sampleBuffer)
{
    if (sampleBuffer.bytes.empty()) {
        std::printf("WARNING:Invalid length in block buffer");
        return 0;
    }
    return calculatePeaksForSample(sampleBuffer.bytes.data(), static_cast<uint32_t>(sampleBuffer.bytes.size()),
                                   sampleBuffer.description);
}
