/*
 * Builds and compares cursor-image entries, whose size tells a stored image from a reference.
 */
#include "CursorImage.h"

namespace QVXMetaData {

CursorImage::CursorImage(uint64_t identifier)
    : m_identifier(identifier)
{
}

// The size counts the 8 hotspot bytes too, so even an empty image gives 8 and is not taken for a
// reference.
CursorImage::CursorImage(uint64_t identifier, int32_t hotspotX, int32_t hotspotY, std::vector<uint8_t> image)
    : m_identifier(identifier)
    , m_size(static_cast<uint32_t>(image.size()) + imageOffset())
    , m_hotspotX(hotspotX)
    , m_hotspotY(hotspotY)
    , m_image(std::move(image))
{
}

bool CursorImage::operator==(const CursorImage& other) const
{
    if (m_identifier != other.m_identifier || m_size != other.m_size)
        return false;
    // With size 0 on both sides, the identifier alone decides.
    return m_size == 0
        || (m_hotspotX == other.m_hotspotX && m_hotspotY == other.m_hotspotY && m_image == other.m_image);
}

std::ostream& operator<<(std::ostream& stream, const CursorImage& image)
{
    return stream << "(" << image.identifier() << "," << image.size() << "," << image.hotspotX() << ","
                  << image.hotspotY() << "," << static_cast<const void*>(image.image().data()) << ")";
}

} // namespace QVXMetaData
