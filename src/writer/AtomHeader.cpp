/*
 * Converts between atom headers and their bytes in a file. read() fetches 8 bytes and, when the
 * size field is 1, 8 more, then hands them to parse(), which fills the fields. write() turns those
 * fields back into bytes, with headerSize() deciding how many of them go out.
 */
#include "AtomHeader.h"

#include "CFile.h"

uint32_t AtomHeader::readBE32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint64_t AtomHeader::readBE64(const uint8_t* bytes)
{
    return uint64_t(readBE32(bytes)) << 32 | readBE32(bytes + 4);
}

void AtomHeader::writeBE32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (24 - 8 * i));
}

void AtomHeader::writeBE64(uint8_t* bytes, uint64_t value)
{
    writeBE32(bytes, uint32_t(value >> 32));
    writeBE32(bytes + 4, uint32_t(value));
}

bool AtomHeader::isContainer(uint32_t type)
{
    return type == fourCC("moov") || type == fourCC("trak") || type == fourCC("mdia") || type == fourCC("minf")
        || type == fourCC("stbl");
}

bool AtomHeader::parse(std::span<const uint8_t> bytes)
{
    // A long header cut off before byte 16 returns false with size32 and type already set.
    if (bytes.size() < 8)
        return false;
    size32 = readBE32(bytes.data());
    type = readBE32(bytes.data() + 4);
    if (!isLong())
        return true;
    if (bytes.size() < 16)
        return false;
    size64 = readBE64(bytes.data() + 8);
    return true;
}

AtomHeader::Read AtomHeader::read(CFile& file)
{
    uint8_t bytes[16];
    const unsigned got = file.Read(bytes, 8);
    if (got == 0)
        return Read::EndOfFile;
    if (got < 8)
        return Read::Truncated;
    // The second read happens only for a long header, so a short one leaves the file just behind
    // its 8 bytes, at the atom's content.
    if (readBE32(bytes) == 1 && file.Read(bytes + 8, 8) < 8)
        return Read::Truncated;
    parse(bytes);
    return Read::Complete;
}

int AtomHeader::write(CFile& file) const
{
    uint8_t bytes[16];
    writeBE32(bytes, size32);
    writeBE32(bytes + 4, type);
    // Filled in for short headers too, but headerSize() then stops the write after 8 bytes.
    writeBE64(bytes + 8, size64);
    return file.Write(bytes, headerSize());
}
