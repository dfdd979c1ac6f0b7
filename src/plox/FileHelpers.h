#pragma once

// Byte-order and stream-position helpers of the recording container.

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

namespace PLOX {

std::uint16_t swapInt(std::uint16_t value);
std::uint32_t swapInt(std::uint32_t value);
std::uint64_t swapInt(std::uint64_t value);

// Stored records are little-endian images of their fields.
template <typename T>
void storeLittleEndian(unsigned char* bytes, T value)
{
    static_assert(std::endian::native == std::endian::little, "stored records assume a little-endian host");
    std::memcpy(bytes, &value, sizeof value);
}

template <typename T>
T loadLittleEndian(const unsigned char* bytes)
{
    static_assert(std::endian::native == std::endian::little, "stored records assume a little-endian host");
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Size in bytes, or -1 when the file cannot be examined.
std::int64_t calcFileSize(const std::string& path);
// Size of the stream's file; its read position is put back.
std::int64_t calcFileSize(std::istream& stream);

// The stream's position, -1 once the stream has failed.
std::int64_t fileReadPosOf(std::istream& stream);
std::int64_t fileWritePosOf(std::ostream& stream);

// Moves to an absolute position in steps that a 32-bit offset can express,
// stopping at the first step that fails.
void seekWritePos(std::ostream& stream, std::int64_t position);

std::int64_t toInt64(const std::streampos& position);

} // namespace PLOX
