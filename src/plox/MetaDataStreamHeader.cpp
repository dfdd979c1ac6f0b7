/*
 * Writes and reads the header as 16 identifier bytes and two 32-bit numbers, in an order both
 * methods must share.
 */
#include "MetaDataStreamHeader.h"

#include "MetaDataEntries.h"

#include <algorithm>

namespace QVXMetaData {

void MetaDataStreamHeader::write(std::ostream& stream) const
{
    stream.write(reinterpret_cast<const char*>(identifier.data), identifier.size());
    writeLittleEndian(stream, version);
    writeLittleEndian(stream, fixedEntrySize);
}

bool MetaDataStreamHeader::read(std::istream& stream)
{
    char bytes[16];
    if (!stream.read(bytes, sizeof bytes))
        return false;
    // Copied once all 16 bytes are in; a header cut off later still leaves the new identifier
    // behind.
    std::copy(bytes, bytes + sizeof bytes, identifier.data);
    return readLittleEndian(stream, version) && readLittleEndian(stream, fixedEntrySize);
}

} // namespace QVXMetaData
