/*
 * Works out how much of a stream file to keep, by arithmetic for fixed-size entries and by walking
 * from length to length otherwise.
 */
#include "MetaDataFileValidator.h"

#include "MetaDataStreamHeader.h"

#include <stdexcept>

namespace PLOX {

uint64_t MetaDataFileValidator::calcLastValidPos(IInFileStreamWrapper& stream, uint64_t fileSize,
                                                 uint32_t fixedEntrySize)
{
    constexpr uint64_t headerSize = QVXMetaData::MetaDataStreamHeader::s_size;
    if (fileSize <= headerSize)
        return fileSize;
    // With 16-byte entries, a file of 100 bytes has 76 % 16 = 12 surplus bytes, so 88 are kept.
    if (fixedEntrySize != 0)
        return fileSize - ((fileSize - headerSize) % fixedEntrySize);
    uint64_t lastValid = headerSize;
    uint64_t position = headerSize;
    while (position < fileSize) {
        uint32_t length = 0;
        if (fileSize - position < sizeof length || !stream.read(reinterpret_cast<char*>(&length), sizeof length))
            return lastValid;
        // Even an empty text has a length of 8 for its time, so 0 means damage, not a cut-off
        // entry.
        if (length == 0)
            throw std::runtime_error("Got an entry size of 0");
        if (length > fileSize - position - sizeof length)
            return lastValid;
        stream.seekg(length, std::ios_base::cur);
        position += sizeof length + length;
        lastValid = position;
    }
    return lastValid;
}

} // namespace PLOX
