/*
 * Splits MP4 bytes into boxes without copying payloads. A box holds a view into the caller's
 * buffer, so that buffer must outlive the boxes and their children.
 */
#include "Mp4Box.h"

namespace ploxtool {

namespace {

// An empty span gives 0; beyond eight bytes the leading ones are shifted out.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

} // namespace

Mp4Box::Mp4Box(std::string type, std::span<const std::uint8_t> payload)
    : m_type(std::move(type))
    , m_payload(payload)
{
}

std::vector<Mp4Box> Mp4Box::parseAll(std::span<const std::uint8_t> bytes)
{
    std::vector<Mp4Box> boxes;
    while (bytes.size() >= 8) {
        std::uint64_t size = bigEndian(bytes.first(4));
        std::size_t headerSize = 8;
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end.
        if (size == 1) {
            if (bytes.size() < 16)
                break;
            size = bigEndian(bytes.subspan(8, 8));
            headerSize = 16;
        } else if (size == 0) {
            size = bytes.size();
        }
        // A size below the header would underflow the payload length.
        if (size < headerSize || size > bytes.size())
            break;
        const std::string type(reinterpret_cast<const char*>(bytes.data()) + 4, 4);
        boxes.emplace_back(type, bytes.subspan(headerSize, size - headerSize));
        bytes = bytes.subspan(size);
    }
    return boxes;
}

// Skip passes over fields that precede the child boxes.
std::vector<Mp4Box> Mp4Box::children(std::size_t skip) const
{
    if (skip > m_payload.size())
        return {};
    return parseAll(m_payload.subspan(skip));
}

// Only the first match is followed: for "mdia.minf", a second mdia is not tried.
std::optional<Mp4Box> Mp4Box::child(const std::string& path) const
{
    const auto dot = path.find('.');
    const std::string first = path.substr(0, dot);
    for (const auto& box : children()) {
        if (box.type() != first)
            continue;
        if (dot == std::string::npos)
            return box;
        return box.child(path.substr(dot + 1));
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Mp4Box::readUInt(std::size_t offset, std::size_t width) const
{
    // Subtracting avoids the overflow that offset + width could have.
    if (offset > m_payload.size() || width > m_payload.size() - offset)
        return std::nullopt;
    return bigEndian(m_payload.subspan(offset, width));
}

} // namespace ploxtool
