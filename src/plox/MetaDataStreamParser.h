#pragma once

#include "MetaDataParser.h"

namespace QVXMetaData {

// Parses a stream the caller owns, of a type the caller names.
class MetaDataStreamParser : public MetaDataParser {
public:
    MetaDataStreamParser(std::istream& stream, StreamType type);

    StreamType getStreamType() const override;
    std::istream& getStream() override;
    void close() override;

private:
    std::istream& m_stream;
    StreamType m_type;
};

} // namespace QVXMetaData
