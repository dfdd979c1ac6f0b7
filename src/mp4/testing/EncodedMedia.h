#pragma once

#include <cstdint>
#include <vector>

// Real H.264 and AAC packets, encoded in memory with libavcodec, in the form
// an MP4 track takes them: H.264 access units with 4-byte NAL lengths and the
// parameter sets apart, AAC raw frames with their AudioSpecificConfig.
struct EncodedPacket {
    std::vector<uint8_t> bytes;
    uint32_t duration;
    uint32_t renderingOffset;
    bool sync;
};

struct EncodedVideo {
    uint32_t timeScale;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> sequenceParameterSet;
    std::vector<uint8_t> pictureParameterSet;
    std::vector<EncodedPacket> packets;
};

struct EncodedAudio {
    uint32_t sampleRate;
    uint16_t channels;
    std::vector<uint8_t> audioSpecificConfig;
    std::vector<EncodedPacket> packets;
};

class EncodedMedia {
public:
    // A moving test pattern at 15 frames per second, time scale 15000;
    // with B-frames the packets carry rendering offsets.
    static EncodedVideo h264(int frames, uint16_t width, uint16_t height, bool withBFrames);
    // A tone, 1024 samples a packet.
    static EncodedAudio aac(double seconds, uint32_t sampleRate, uint16_t channels);
};
