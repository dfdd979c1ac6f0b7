/*
 * Searches the string objects of a binary property list for a zero character straight in the raw
 * bytes, without parsing the list. containNul takes the offset table's place, entry width and
 * length from the trailer, follows the entries to their objects and hands each string's extent to
 * holdsNul. Numbers are read through readBigEndian, which gives nothing for a place outside the
 * data, so a damaged offset skips an object or ends the walk.
 */
#include "BinaryPlistStrings.h"

#include <cstdint>
#include <optional>

namespace {

constexpr qsizetype kHeaderSize = 8, kTrailerSize = 32;

// A big-endian unsigned integer of size bytes at offset, if it lies inside.
std::optional<uint64_t> readBigEndian(const QByteArray& data, uint64_t offset, uint64_t size)
{
    // Size is compared with the bytes left after offset, not added to it, so a huge offset cannot
    // wrap round and pass.
    if (size == 0 || size > 8 || offset > uint64_t(data.size()) || size > uint64_t(data.size()) - offset)
        return std::nullopt;
    uint64_t value = 0;
    for (uint64_t i = 0; i < size; ++i)
        value = value << 8 | uint8_t(data[qsizetype(offset + i)]);
    return value;
}

// Where a string object's characters start, and how many there are.
struct StringExtent {
    uint64_t start = 0;
    uint64_t count = 0;
};

std::optional<StringExtent> stringExtent(const QByteArray& data, uint64_t offset)
{
    const auto marker = readBigEndian(data, offset, 1);
    if (!marker)
        return std::nullopt;
    StringExtent extent{offset + 1, *marker & 0x0F};
    if (extent.count == 0x0F) {
        // The length follows as an integer object: 0x1n and 2^n bytes.
        const auto lengthMarker = readBigEndian(data, offset + 1, 1);
        if (!lengthMarker || (*lengthMarker & 0xF0) != 0x10 || (*lengthMarker & 0x0F) > 3)
            return std::nullopt;
        // Example: 5F 10 14 at offset 8 has a length of 1 byte holding 20, so the characters start
        // at 8 + 2 + 1 = 11.
        const uint64_t lengthSize = uint64_t(1) << (*lengthMarker & 0x0F);
        const auto length = readBigEndian(data, offset + 2, lengthSize);
        if (!length)
            return std::nullopt;
        extent = {offset + 2 + lengthSize, *length};
    }
    return extent;
}

bool holdsNul(const QByteArray& data, const StringExtent& extent, uint64_t unitSize)
{
    // Start and count come from the list itself, so both are cut to the bytes present; a string
    // said to run past the end is searched as far as the data goes.
    const uint64_t available = uint64_t(data.size()) - std::min<uint64_t>(extent.start, uint64_t(data.size()));
    const uint64_t units = std::min(extent.count, available / unitSize);
    for (uint64_t i = 0; i < units; ++i) {
        bool zero = true;
        // A UTF-16 unit counts as zero only when both bytes are: "A" is 00 41 and must pass.
        for (uint64_t b = 0; b < unitSize; ++b)
            zero = zero && data[qsizetype(extent.start + i * unitSize + b)] == 0;
        if (zero)
            return true;
    }
    return false;
}

}

bool BinaryPlistStrings::containNul(const QByteArray& data)
{
    // From here on the fixed trailer offsets below are sure to lie inside the data.
    if (data.size() < kHeaderSize + kTrailerSize)
        return false;
    const uint64_t trailer = uint64_t(data.size() - kTrailerSize);
    const uint64_t offsetSize = uint8_t(data[qsizetype(trailer + 6)]);
    const auto objectCount = readBigEndian(data, trailer + 8, 8);
    const auto tableOffset = readBigEndian(data, trailer + 24, 8);
    if (!objectCount || !tableOffset)
        return false;
    // No list holds more objects than it has bytes.
    const uint64_t objects = std::min<uint64_t>(*objectCount, uint64_t(data.size()));
    for (uint64_t i = 0; i < objects; ++i) {
        const auto offset = readBigEndian(data, *tableOffset + i * offsetSize, offsetSize);
        // An entry outside the data, or a width of 0 or above 8, ends the walk; a bad object
        // offset skips just that object.
        if (!offset)
            break;
        const auto marker = readBigEndian(data, *offset, 1);
        if (!marker)
            continue;
        const uint64_t kind = *marker >> 4;
        // 0x5: one byte per character; 0x6: UTF-16; 0x7: UTF-8.
        if (kind != 0x5 && kind != 0x6 && kind != 0x7)
            continue;
        const auto extent = stringExtent(data, *offset);
        if (extent && holdsNul(data, *extent, kind == 0x6 ? 2 : 1))
            return true;
    }
    return false;
}
