#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace media {

// Describes a stream of audio the way capture devices and the recording
// library describe PCM: packets of frames, frames of one sample per channel.
struct AudioStreamDescription {
    static constexpr uint32_t kFormatLinearPCM = 0x6C70636D; // 'lpcm'
    static constexpr uint32_t kFormatMPEG4AAC = 0x61616320;  // 'aac '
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
    uint32_t reserved = 0;

    // Packed PCM; bytes per frame count one channel only when non-interleaved.
    static AudioStreamDescription linearPCM(double sampleRate, uint32_t channels, uint32_t bitsPerChannel,
                                            bool isFloat, bool isInterleaved = true);

    bool isFloat() const { return formatFlags & kFlagIsFloat; }
    bool isInterleaved() const { return !(formatFlags & kFlagIsNonInterleaved); }
    // Bytes of one frame across all channels, whatever the layout.
    uint32_t bytesPerFrameAllChannels() const;
    // The FFmpeg sample format of this PCM, AV_SAMPLE_FMT_NONE when FFmpeg
    // has none (not PCM, or a depth it does not carry: 8-bit PCM here is
    // signed, FFmpeg's is unsigned).
    AVSampleFormat sampleFormat() const;
};

} // namespace media
