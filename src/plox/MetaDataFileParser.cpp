/*
 * Opens a file by path and tells its container type from the lower-cased extension alone, without
 * looking at the content.
 */
#include "MetaDataFileParser.h"

#include "CrossPlatformUtil.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <filesystem>

namespace QVXMetaData {

MetaDataFileParser::MetaDataFileParser(const std::string& path)
    : m_path(path)
    , m_extension(boost::algorithm::to_lower_copy(std::filesystem::path(path).extension().string()))
{
    // Opened in the constructor because create() scans the stream right afterwards.
    CrossPlatformUtil::fileOpen(m_stream, path, std::ios_base::in);
}

MetaDataParser::StreamType MetaDataFileParser::getStreamType() const
{
    if (m_extension == ".avi" || m_extension == ".wav")
        return RIFF;
    if (m_extension == ".plox" || m_extension == ".mp4" || m_extension == ".mov")
        return MP4;
    if (m_extension == ".dat")
        return StreamFile;
    // For this type the base class scans nothing, so the parser reports no streams.
    return Unknown;
}

std::istream& MetaDataFileParser::getStream()
{
    return m_stream;
}

void MetaDataFileParser::close()
{
    m_stream.close();
}

} // namespace QVXMetaData
