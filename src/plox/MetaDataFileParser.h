#pragma once

#include "MetaDataParser.h"

#include <fstream>

namespace QVXMetaData {

// Parses a file it opens itself; the stream type follows from the extension, in any case.
class MetaDataFileParser : public MetaDataParser {
public:
    explicit MetaDataFileParser(const std::string& path);

    StreamType getStreamType() const override;
    std::istream& getStream() override;
    void close() override;

private:
    std::string m_path;
    std::string m_extension; // lower case, with the dot
    std::ifstream m_stream;
};

} // namespace QVXMetaData
