#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ploxtool {

// One box of an MP4 file held in memory: its four-character type and its
// payload. Reading never goes past the bytes it was given, so damaged and
// truncated files give short answers rather than faults.
class Mp4Box {
public:
    Mp4Box(std::string type, std::span<const std::uint8_t> payload);

    // The boxes laid end to end in bytes; a box that claims more bytes than
    // remain ends the list.
    static std::vector<Mp4Box> parseAll(std::span<const std::uint8_t> bytes);

    const std::string& type() const { return m_type; }
    std::span<const std::uint8_t> payload() const { return m_payload; }

    // The first child of the given type, following a dotted path ("mdia.minf").
    std::optional<Mp4Box> child(const std::string& path) const;
    std::vector<Mp4Box> children(std::size_t skip = 0) const;

    // Big-endian integers of the payload; nullopt past its end.
    std::optional<std::uint64_t> readUInt(std::size_t offset, std::size_t width) const;

private:
    std::string m_type;
    std::span<const std::uint8_t> m_payload;
};

} // namespace ploxtool
