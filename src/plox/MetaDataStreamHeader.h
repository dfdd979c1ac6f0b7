#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <istream>
#include <ostream>

namespace QVXMetaData {

// The 24 bytes that open every stream file: identifier, format version, fixed entry size
// (0 when every entry carries its own length).
class MetaDataStreamHeader {
public:
    static constexpr uint32_t s_size = 24;

    boost::uuids::uuid identifier{};
    uint32_t version = 0;
    uint32_t fixedEntrySize = 0;

    void write(std::ostream& stream) const;
    // False when the stream ends before the header does.
    bool read(std::istream& stream);
};

} // namespace QVXMetaData
