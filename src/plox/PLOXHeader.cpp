/*
 * Both directions keep the version in bytes 0 to 7 and the creator from byte 8, so their offsets
 * must change together.
 */
#include "PLOXHeader.h"

#include "FileHelpers.h"

namespace PLOX {

void PLOXHeader::toBytes(unsigned char* bytes) const
{
    storeLittleEndian(bytes, version);
    creator.toBytes(bytes + 8);
}

PLOXHeader PLOXHeader::fromBytes(const unsigned char* bytes)
{
    PLOXHeader header;
    header.version = loadLittleEndian<std::uint64_t>(bytes);
    header.creator = CreatorAttributes::fromBytes(bytes + 8);
    return header;
}

} // namespace PLOX
