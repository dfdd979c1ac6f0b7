#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace QVXMetaData {

// One entry of the cursor-image stream: a cursor identity, and either its PNG image with
// hotspot (size = 8 hotspot bytes + image bytes) or nothing (size 0: a reference to an image
// stored earlier under the same identifier).
class CursorImage {
public:
    // Bytes of an entry after its length field and before the hotspot: time, identifier, size.
    static constexpr uint32_t s_fixedEntryBytes = 20;

    CursorImage() = default;
    explicit CursorImage(uint64_t identifier);
    CursorImage(uint64_t identifier, int32_t hotspotX, int32_t hotspotY, std::vector<uint8_t> image);

    // Where the image starts within the size-counted part of an entry.
    static constexpr uint32_t imageOffset() { return 8; }

    uint64_t identifier() const { return m_identifier; }
    uint32_t size() const { return m_size; }
    int32_t hotspotX() const { return m_hotspotX; }
    int32_t hotspotY() const { return m_hotspotY; }
    const std::vector<uint8_t>& image() const { return m_image; }

    bool operator==(const CursorImage& other) const;

private:
    uint64_t m_identifier = 0;
    uint32_t m_size = 0;
    int32_t m_hotspotX = 0;
    int32_t m_hotspotY = 0;
    std::vector<uint8_t> m_image;
};

std::ostream& operator<<(std::ostream& stream, const CursorImage& image);

} // namespace QVXMetaData
