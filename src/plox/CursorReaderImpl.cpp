/*
 * Finds the cursor-image stream within a file, parses it and gathers the decoded images by
 * identifier. init passes this object to the parser as observer, and dataRead receives the
 * entries.
 */
#include "CursorReaderImpl.h"

#include "CrossPlatformUtil.h"
#include "MetaDataParser.h"
#include "MetaDataReader.h"
#include "MetaDataUUID.h"
#include "PngDecoder.h"

#include <fstream>
#include <stdexcept>

namespace PLOX {

void CursorReaderImpl::init(const std::string& path)
{
    const auto place = QVXMetaData::MetaDataParser::create(path)->fileDataForUUID(QVXMetaData::s_cursorImageUUID);
    m_offset = static_cast<int64_t>(place.offset);
    m_length = place.length;
    m_cursors.clear();
    std::ifstream stream;
    CrossPlatformUtil::fileOpen(stream, path, std::ios_base::in);
    if (!stream)
        throw std::runtime_error("Unable to open file: " + path);
    if (m_length != 0)
        QVXMetaData::MetaDataReader<QVXMetaData::CursorImage>().parseStream(*this, stream, place.offset, m_length);
}

bool CursorReaderImpl::dataRead(double, const QVXMetaData::CursorImage& image)
{
    // A reference carries no pixels; its image was stored under the same identifier earlier.
    if (image.size() == 0)
        return true;
    const auto bitmap = PngDecoder::decode(std::make_shared<PngData>(image.image()));
    // Images that do not decode are left out, and a later image replaces an earlier one with the
    // same identifier.
    if (bitmap)
        m_cursors[image.identifier()] =
            std::make_shared<CursorData>(CursorData{bitmap, image.identifier(), image.hotspotX(), image.hotspotY()});
    return true;
}

} // namespace PLOX
