#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace QVXMetaData {

// Reading helpers for walking MP4 atoms and RIFF chunks without reading past the file's end.
class ParserUtil {
public:
    // The stream's size; the read position is put back.
    static uint64_t calcFileSize(std::istream& stream);
    // Whether n bytes remain after the read position.
    static bool enoughBytesLeft(std::istream& stream, uint64_t fileSize, uint64_t n);
    // A big-endian u32 size and the type; a size below 8 is followed by a big-endian u64 size.
    static bool readAtomSizeAndType(std::istream& stream, uint64_t fileSize, uint64_t& size, std::string& type);
    // Four type bytes and a little-endian u32 size.
    static bool readChunkTypeAndSize(std::istream& stream, uint64_t fileSize, std::string& type, uint32_t& size);
};

uint32_t swapInt(uint32_t value);
uint64_t swapInt(uint64_t value);

} // namespace QVXMetaData
