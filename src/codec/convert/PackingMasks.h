#pragma once

#include <cstdint>

// Byte-shuffle masks of the AVX2 kernels, computed at compile time. Mask byte
// k selects source byte k of the same 128-bit half; 0x80 gives a zero byte.
struct alignas(16) ByteMask {
    uint8_t bytes[16];
};

namespace PackingMasks {

constexpr uint8_t kZeroByte = 0x80;

// Four pixels of bytesPerPixel bytes starting at byte first, regrouped as
// channel 0 of the four pixels, channel 1, channel 2, then (32-bit pixels)
// the alpha bytes or (24-bit pixels) zeros.
constexpr ByteMask groupedChannels(int bytesPerPixel, int first)
{
    ByteMask mask{};
    for (int i = 0; i < 16; ++i) {
        const int channel = i / 4, pixel = i % 4;
        mask.bytes[i] = channel < bytesPerPixel ? uint8_t(first + bytesPerPixel * pixel + channel) : kZeroByte;
    }
    return mask;
}

// Where byte k of a 48-byte row of three-byte pixels comes from: the pairs of
// channels 0 and 1 of pixels 0-7, the same pairs of pixels 8-15, or the 16
// bytes of channel 2.
enum class PairSource { FirstPairs, SecondPairs, Thirds };

constexpr ByteMask packedThreeBytePixels(int chunk, PairSource source)
{
    ByteMask mask{};
    for (int i = 0; i < 16; ++i) {
        const int k = 16 * chunk + i, pixel = k / 3, channel = k % 3;
        const PairSource from = channel == 2 ? PairSource::Thirds
                                : pixel < 8  ? PairSource::FirstPairs
                                             : PairSource::SecondPairs;
        mask.bytes[i] = from != source      ? kZeroByte
                        : channel == 2      ? uint8_t(pixel)
                                            : uint8_t(2 * (pixel % 8) + channel);
    }
    return mask;
}

}

constexpr ByteMask kGroup32 = PackingMasks::groupedChannels(4, 0);
constexpr ByteMask kGroup24 = PackingMasks::groupedChannels(3, 0);
constexpr ByteMask kGroup24Last = PackingMasks::groupedChannels(3, 4);
