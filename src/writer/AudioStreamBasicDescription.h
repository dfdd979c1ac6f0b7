#pragma once

#include <cstdint>

// How a stream of audio is laid out: packets of frames, frames of one sample
// per channel. Format identifiers are four-character codes.
struct AudioStreamBasicDescription {
    static constexpr uint32_t kFormatLinearPCM = 0x6C70636D; // 'lpcm'
    static constexpr uint32_t kFormatMPEG4AAC = 0x61616320;  // 'aac '
    static constexpr uint32_t kFlagIsFloat = 0x1;
    static constexpr uint32_t kFlagIsSignedInteger = 0x4;
    static constexpr uint32_t kFlagIsNonInterleaved = 0x20;

    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

// Where one compressed packet lies in a buffer of packets.
struct AudioStreamPacketDescription {
    int64_t mStartOffset = 0;
    uint32_t mVariableFramesInPacket = 0;
    uint32_t mDataByteSize = 0;
};
