#pragma once

// Byte-order, stream-position and file-opening helpers of the recording container.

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

// Recordings are written into folders every user may write to, so their files
// are opened for this user alone and never through a link. Both answer an open
// descriptor, or -1 with errno set.
//
// A new file is created 0600. A file of this user's own already at the name
// (its reserved unique name, or an earlier try at the same recording) is taken,
// made 0600 and emptied before a byte goes in. Another user's file, a
// hard-linked one or anything but a regular file is refused (EPERM), a pipe
// without waiting for a reader.
int openOwnFileForWriting(const std::string& path);
// The file is made here and now, 0600; anything already at the name fails it.
int createFileExclusively(const std::string& path);

} // namespace PLOX
