/*
 * Reads atom and chunk headers for the parsers, testing the bytes left before each read so that a
 * cut file gives false.
 */
#include "ParserUtil.h"

#include "FileHelpers.h"
#include "MetaDataEntries.h"

namespace QVXMetaData {

uint32_t swapInt(uint32_t value)
{
    return PLOX::swapInt(value);
}

uint64_t swapInt(uint64_t value)
{
    return PLOX::swapInt(value);
}

uint64_t ParserUtil::calcFileSize(std::istream& stream)
{
    const int64_t size = PLOX::calcFileSize(stream);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool ParserUtil::enoughBytesLeft(std::istream& stream, uint64_t fileSize, uint64_t n)
{
    const std::streampos position = stream.tellg();
    // A failed stream reports position -1, which is refused first; testing the position against
    // the size then keeps the subtraction from wrapping.
    return position >= 0 && static_cast<uint64_t>(position) <= fileSize
        && fileSize - static_cast<uint64_t>(position) >= n;
}

bool ParserUtil::readAtomSizeAndType(std::istream& stream, uint64_t fileSize, uint64_t& size, std::string& type)
{
    uint32_t shortSize = 0;
    type.assign(4, '\0');
    if (!enoughBytesLeft(stream, fileSize, 8) || !readLittleEndian(stream, shortSize)
        || !stream.read(type.data(), 4))
        return false;
    size = swapInt(shortSize);
    // Stored bytes 00 00 00 01 come out as 1, so the 64-bit size is read; a stored 0 is passed on
    // as 0 for the caller to interpret.
    if (shortSize != 0 && size < 8) {
        uint64_t longSize = 0;
        if (!enoughBytesLeft(stream, fileSize, 8) || !readLittleEndian(stream, longSize))
            return false;
        size = swapInt(longSize);
    }
    return true;
}

bool ParserUtil::readChunkTypeAndSize(std::istream& stream, uint64_t fileSize, std::string& type, uint32_t& size)
{
    type.assign(4, '\0');
    return enoughBytesLeft(stream, fileSize, 4) && stream.read(type.data(), 4)
        && enoughBytesLeft(stream, fileSize, 4) && readLittleEndian(stream, size);
}

} // namespace QVXMetaData
