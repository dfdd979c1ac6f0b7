#pragma once

#include "AudioSampleBuffer.h"
#include "AudioStreamDescription.h"

#include <cstdint>

// Small helpers over audio buffers: silencing them and finding their loudest sample.
class AudioUtil {
public:
    static void zeroOutBuffer(uint8_t* bytes, uint32_t length);
    // The engine's retained buffers hold their bytes in one piece; an empty one is a piece of
    // no length, which ends the walk with a warning on standard output.
    static void zeroOutBuffer(QVXCapture::AudioSampleBuffer& sampleBuffer);
    // The largest absolute 32-bit float sample over the whole frames of the buffer; 0 without
    // one.
    static float calculatePeaksForSample(const uint8_t* samples, uint32_t byteCount,
                                         const media::AudioStreamDescription& description);
    static float calculatePeaksForSample(const QVXCapture::AudioSampleBuffer& sampleBuffer);
};
