#pragma once

#include <cstdint>

// 32-byte constants of the vector kernels, built at compile time (the SSSE3
// kernels use the first 16 bytes). Byte-shuffle
// masks repeat their 16 bytes in both 128-bit halves: mask byte k selects
// source byte k of the same half, and 0x80 gives a zero byte.
struct alignas(32) Lanes256 {
    uint8_t bytes[32];
};

namespace PackingMasks {

constexpr uint8_t kZeroByte = 0x80;

constexpr Lanes256 splat16(int16_t value)
{
    Lanes256 lanes{};
    for (int i = 0; i < 32; i += 2) {
        lanes.bytes[i] = uint8_t(uint16_t(value));
        lanes.bytes[i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    return lanes;
}

constexpr Lanes256 splat8(uint8_t value)
{
    Lanes256 lanes{};
    for (uint8_t& byte : lanes.bytes)
        byte = value;
    return lanes;
}

// Four pixels of bytesPerPixel bytes starting at byte first, regrouped as
// channel 0 of the four pixels, channel 1, channel 2, then (32-bit pixels)
// the alpha bytes or (24-bit pixels) zeros.
constexpr Lanes256 groupedChannels(int bytesPerPixel, int first)
{
    Lanes256 mask{};
    for (int i = 0; i < 32; ++i) {
        const int channel = i % 16 / 4, pixel = i % 4;
        mask.bytes[i] = channel < bytesPerPixel ? uint8_t(first + bytesPerPixel * pixel + channel) : kZeroByte;
    }
    return mask;
}

// Where byte k of a 48-byte row of three-byte pixels comes from: the pairs of
// channels 0 and 1 of pixels 0-7, the same pairs of pixels 8-15, or the 16
// bytes of channel 2.
enum class PairSource { FirstPairs, SecondPairs, Thirds };

constexpr Lanes256 packedThreeBytePixels(int chunk, PairSource source)
{
    Lanes256 mask{};
    for (int i = 0; i < 32; ++i) {
        const int k = 16 * chunk + i % 16, pixel = k / 3, channel = k % 3;
        const PairSource from = channel == 2 ? PairSource::Thirds
                                : pixel < 8  ? PairSource::FirstPairs
                                             : PairSource::SecondPairs;
        mask.bytes[i] = from != source ? kZeroByte
                        : channel == 2 ? uint8_t(pixel)
                                       : uint8_t(2 * (pixel % 8) + channel);
    }
    return mask;
}

// Hides a constant table's contents from the optimiser, so that its lanes are
// read as memory operands instead of being rebuilt from immediates at every
// use, which costs three instructions each once the registers run out.
template <class Table>
inline const Table* opaque(const Table* table)
{
    asm("" : "+r"(table));
    return table;
}

}
