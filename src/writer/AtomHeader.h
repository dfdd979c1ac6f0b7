#pragma once

#include <cstdint>
#include <span>

class CFile;

// The header in front of every atom of a movie file: a 4-byte big-endian
// size, a 4-byte type, and an 8-byte size after the type when the 4-byte
// size is 1.
struct AtomHeader {
    enum class Read { Complete, EndOfFile, Truncated };

    uint32_t size32 = 0;
    uint32_t type = 0;
    uint64_t size64 = 0;

    static constexpr uint32_t fourCC(const char (&text)[5])
    {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8
            | uint8_t(text[3]);
    }
    static uint32_t readBE32(const uint8_t* bytes);
    static uint64_t readBE64(const uint8_t* bytes);
    static void writeBE32(uint8_t* bytes, uint32_t value);
    static void writeBE64(uint8_t* bytes, uint64_t value);
    // A container atom whose children the rewrites walk.
    static bool isContainer(uint32_t type);

    bool isLong() const { return size32 == 1; }
    uint32_t headerSize() const { return isLong() ? 16 : 8; }
    // The whole atom's size; below the header's size when the size lies.
    uint64_t size() const { return isLong() ? size64 : size32; }

    // Parses a header at the front of the bytes; false when they are too few.
    bool parse(std::span<const uint8_t> bytes);
    // Reads a header at the file's position: EndOfFile when no byte was left.
    Read read(CFile& file);
    // Writes the header as it was read.
    int write(CFile& file) const;
};
