#pragma once

#include <cstdint>
#include <vector>

namespace PLOX {

// One NAL unit copied out of Annex B data (units behind 00 00 01 start
// codes): its header and payload, without the start code and without the
// zero bytes that pad it up to the next one.
class NALUnit {
public:
    static constexpr std::uint8_t kTypeNonIDRSlice = 1;
    static constexpr std::uint8_t kTypeIDRSlice = 5;
    static constexpr std::uint8_t kTypeSEI = 6;
    static constexpr std::uint8_t kTypeSequenceParameterSet = 7;
    static constexpr std::uint8_t kTypePictureParameterSet = 8;
    static constexpr std::uint8_t kTypeEndOfSequence = 10;

    // The bytes from just after a start code up to the next start code (or
    // the end of the data).
    NALUnit(const std::uint8_t* begin, const std::uint8_t* end);

    // True when p[0], p[1] and p[2] are 00 00 01; p must hold three bytes.
    static bool isStartCode(const std::uint8_t* p);
    // Every unit of the data, in order; bytes before the first start code
    // belong to none.
    static std::vector<NALUnit> split(const std::uint8_t* bytes, std::uint32_t length);

    std::uint8_t type() const;
    // The header byte, and for the extension types 14 and 20 the three
    // bytes that extend it.
    const std::vector<std::uint8_t>& header() const { return m_header; }
    const std::vector<std::uint8_t>& payload() const { return m_payload; }
    // Header and payload together, as parameter sets are stored.
    std::vector<std::uint8_t> bytes() const;
    // A slice of a picture (non-IDR or IDR).
    bool isSlice() const;

private:
    std::vector<std::uint8_t> m_header;
    std::vector<std::uint8_t> m_payload;
};

} // namespace PLOX
