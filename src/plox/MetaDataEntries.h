#pragma once

#include "CursorImage.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

// Entry encodings of the metadata stream files. Integers and doubles are little-endian.
namespace QVXMetaData {

static_assert(std::endian::native == std::endian::little, "stream files are written in host order");

template <typename T>
void writeLittleEndian(std::ostream& stream, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    stream.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool readLittleEndian(std::istream& stream, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return static_cast<bool>(stream.read(reinterpret_cast<char*>(&value), sizeof value));
}

// The header's entry-size field: the size of every entry, or 0 for length-prefixed entries.
template <typename T>
constexpr uint32_t metaDataFixedEntrySize()
{
    return std::is_same_v<T, double> ? 16 : 0;
}

void metaDataWrite(std::ostream& stream, double time, double value);
void metaDataWrite(std::ostream& stream, double time, const std::string& text);
void metaDataWrite(std::ostream& stream, double time, const std::vector<std::string>& texts);
void metaDataWrite(std::ostream& stream, double time, const CursorImage& image);

// Each reads one entry that must lie within bytesLeft. A double entry answers false when the
// stream ends; a length-prefixed entry whose length cannot be read, or that claims more than
// is left, is the runtime error "invalid meta data entry". The stream is left at the entry's end.
bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, double& value);
bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, std::string& text);
bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, std::vector<std::string>& texts);
bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, CursorImage& image);

} // namespace QVXMetaData
