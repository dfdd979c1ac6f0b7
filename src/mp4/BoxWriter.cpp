/*
 * Appends big-endian fields to one growing buffer and keeps a stack of the boxes still open. A box
 * starts with a size of 0, which endBox() overwrites once the content is known, so boxes must be
 * closed innermost first and each begin needs its own end.
 */
#include "BoxWriter.h"

#include <cassert>
#include <iterator>
#include <limits>

namespace {
constexpr size_t compactHeaderSize = 8;
constexpr size_t largeHeaderSize = 16;
}  // namespace

BoxWriter::BoxWriter(bool remembersPlaces) : remembersPlaces(remembersPlaces)
{
}

void BoxWriter::beginBox(std::string_view type)
{
    openBoxes.push_back({buffer.size(), std::string(type)});
    u32(0);
    fourcc(type);
}

void BoxWriter::beginFullBox(std::string_view type, uint8_t version, uint32_t flags)
{
    beginBox(type);
    u8(version);
    u24(flags);
}

void BoxWriter::endBox()
{
    assert(!openBoxes.empty());
    const OpenBox box = openBoxes.back();
    // Popped before currentPath() runs, so that the path holds the ancestors followed by this
    // box's type once.
    openBoxes.pop_back();
    uint64_t size = buffer.size() - box.start;
    size_t headerSize = compactHeaderSize;
    // The size includes the header: 4294967295 bytes still fit the compact form, one more does
    // not.
    if (size > std::numeric_limits<uint32_t>::max()) {
        // Room for the 64-bit size: size field 1, type, then the large size.
        const uint8_t room[largeHeaderSize - compactHeaderSize] = {};
        // Moves the payload up by 8 bytes. Enclosing boxes start earlier, so their offsets stay
        // valid and their sizes, taken at their own close, include the extra bytes.
        buffer.insert(buffer.begin() + box.start + compactHeaderSize, std::begin(room), std::end(room));
        size += sizeof(room);
        headerSize = largeHeaderSize;
        for (BoxPlace& inner : boxPlaces)
            if (inner.payloadStart > box.start) {
                // Places already recorded inside this box moved too. The strict comparison leaves
                // out an empty box just before it, whose payload start equals this box's start.
                inner.payloadStart += sizeof(room);
                inner.end += sizeof(room);
            }
        for (int shift = 56, at = 8; shift >= 0; shift -= 8, ++at)
            buffer[box.start + at] = uint8_t(size >> shift);
        // The loop below then writes 1 in the 32-bit field, the mark for a 64-bit size after the
        // type.
        size = 1;
    }
    for (int shift = 24, at = 0; shift >= 0; shift -= 8, ++at)
        buffer[box.start + at] = uint8_t(size >> shift);
    if (remembersPlaces)
        boxPlaces.push_back({currentPath(box.type), box.start + headerSize, buffer.size()});
}

std::string BoxWriter::currentPath(std::string_view leaf) const
{
    std::string path;
    for (const OpenBox& open : openBoxes)
        path += open.type + ".";
    return path.append(leaf);
}

void BoxWriter::u8(uint8_t value)
{
    buffer.push_back(value);
}

void BoxWriter::u16(uint16_t value)
{
    const uint8_t bigEndian[] = {uint8_t(value >> 8), uint8_t(value)};
    buffer.insert(buffer.end(), std::begin(bigEndian), std::end(bigEndian));
}

void BoxWriter::u24(uint32_t value)
{
    // The top 8 bits are dropped: 0x01020304 is written as 02 03 04.
    buffer.push_back(uint8_t(value >> 16));
    buffer.push_back(uint8_t(value >> 8));
    buffer.push_back(uint8_t(value));
}

void BoxWriter::u32(uint32_t value)
{
    const uint8_t bigEndian[] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    buffer.insert(buffer.end(), std::begin(bigEndian), std::end(bigEndian));
}

void BoxWriter::u64(uint64_t value)
{
    u32(uint32_t(value >> 32));
    u32(uint32_t(value));
}

void BoxWriter::fourcc(std::string_view code)
{
    assert(code.size() == 4);
    buffer.insert(buffer.end(), code.begin(), code.end());
}

void BoxWriter::bytes(const uint8_t* data, size_t size)
{
    // The data must not lie in this writer's own buffer, which the insertion may reallocate.
    buffer.insert(buffer.end(), data, data + size);
}

void BoxWriter::zeros(size_t count)
{
    buffer.insert(buffer.end(), count, 0);
}
