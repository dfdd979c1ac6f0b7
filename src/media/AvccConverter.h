#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace media {

// Turns H.264 in Annex B form (NAL units behind 3- or 4-byte start codes)
// into the form MP4 samples carry: each NAL unit behind its length as a
// 4-byte big-endian number.
class AvccConverter {
public:
    static constexpr uint8_t kNalTypeSPS = 7;
    static constexpr uint8_t kNalTypePPS = 8;

    // The NAL units of Annex B data, without start codes and without the
    // zero bytes that trail a unit.
    static std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> annexB);
    static std::vector<uint8_t> toAvcc(std::span<const uint8_t> annexB);
    static uint8_t nalType(std::span<const uint8_t> nal) { return nal.empty() ? 0 : nal[0] & 0x1F; }
};

} // namespace media
