/*
 * Serves a borrowed stream by reference and a fixed type, so the stream must outlive the parser
 * and close leaves it open.
 */
#include "MetaDataStreamParser.h"

namespace QVXMetaData {

MetaDataStreamParser::MetaDataStreamParser(std::istream& stream, StreamType type)
    : m_stream(stream)
    , m_type(type)
{
}

MetaDataParser::StreamType MetaDataStreamParser::getStreamType() const
{
    return m_type;
}

std::istream& MetaDataStreamParser::getStream()
{
    return m_stream;
}

void MetaDataStreamParser::close()
{
}

} // namespace QVXMetaData
