#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace media::test {

struct DecodedPicture {
    int width;
    int height;
    std::vector<uint8_t> bgra; // rows of width x 4 bytes
};

// Decodes what the encoders produced with FFmpeg's own decoders, so tests
// judge the streams by what a player would see.
class TestDecoder {
public:
    // Samples carry 4-byte NAL lengths; the parameter sets come separately.
    static std::vector<DecodedPicture> decodeH264(std::span<const uint8_t> sps, std::span<const uint8_t> pps,
                                                  const std::vector<std::vector<uint8_t>>& samples);
    // Raw AAC packets with their AudioSpecificConfig; returns the first
    // channel's samples.
    static std::vector<float> decodeAac(std::span<const uint8_t> audioSpecificConfig,
                                        const std::vector<std::vector<uint8_t>>& packets, int* channels = nullptr);
};

// A sine tone of 16-bit samples, the same on every channel.
std::vector<int16_t> tone(double frequency, int sampleRate, int frames, int channels = 1);
// The frequency of a tone, from its zero crossings.
double measuredFrequency(std::span<const float> samples, int sampleRate);

} // namespace media::test
