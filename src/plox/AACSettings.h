#pragma once

#include <cstdint>

namespace PLOX {

// How an AAC stream is encoded; stored byte for byte (16 bytes) in the backup index.
struct AACSettings {
    static constexpr std::uint32_t kObjectTypeLC = 2;
    static constexpr std::uint32_t kObjectTypeLD = 23;

    std::uint32_t objectType = 0;
    std::uint32_t bitRate = 0;
    std::uint8_t bitsPerSample = 0;
    std::uint8_t numChannels = 0;
    std::uint8_t reserved[2] = {0, 0};
    std::uint32_t sampleRate = 0;
};

static_assert(sizeof(AACSettings) == 16);

} // namespace PLOX
