#pragma once

#include <cstdint>

namespace QVXCapture {

// Describes a stream of PCM audio as the inputs deliver it: packets of frames, frames of one
// sample per channel.
struct AudioStreamDescription {
    static constexpr uint32_t kFormatLinearPCM = 0x6C70636D; // 'lpcm'
    static constexpr uint32_t kFlagIsFloat = 0x1;
    static constexpr uint32_t kFlagIsSignedInteger = 0x4;
    static constexpr uint32_t kFlagIsNonInterleaved = 0x20;

    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;

    static AudioStreamDescription linearPCM(double sampleRate, uint32_t channels, uint32_t bitsPerChannel,
                                            bool isFloat);

    bool isFloat() const { return formatFlags & kFlagIsFloat; }
    bool isInterleaved() const { return !(formatFlags & kFlagIsNonInterleaved); }
    // Bytes of one frame across all channels, whatever the layout.
    uint32_t bytesPerFrameAllChannels() const;
    // Seconds that a number of bytes of this audio lasts.
    double secondsForBytes(uint64_t byteCount) const;
};

} // namespace QVXCapture
