/*
 * Encodes and decodes the entries of metadata streams: a number, a text, a list of texts or a
 * cursor image, each with its time. A number entry is two doubles, while the other kinds open with
 * a 32-bit length that does not count itself. Writers and readers mirror each other field by
 * field, so a change on one side needs the same on the other. A list nests complete text entries
 * and shares their code. Readers check a length against the bytes left before they allocate or
 * read by it.
 */
#include "MetaDataEntries.h"

#include <stdexcept>

namespace QVXMetaData {

namespace {

constexpr uint32_t s_textEntryOverhead = 12; // length field and time

[[noreturn]] void invalidEntry()
{
    throw std::runtime_error("invalid meta data entry");
}

// Reads the u32 length that opens an entry and checks the entry fits in what is left.
uint32_t readEntryLength(std::istream& stream, uint64_t bytesLeft)
{
    uint32_t length = 0;
    // The first test keeps the subtraction from wrapping. With 20 bytes left, the largest length
    // accepted is 16.
    if (bytesLeft < sizeof length || !readLittleEndian(stream, length) || length > bytesLeft - sizeof length)
        invalidEntry();
    return length;
}

void readOrFail(std::istream& stream, char* bytes, std::streamsize count)
{
    if (!stream.read(bytes, count))
        invalidEntry();
}

template <typename T>
void readOrFail(std::istream& stream, T& value)
{
    if (!readLittleEndian(stream, value))
        invalidEntry();
}

// Reads a text entry's body (time and text) of a known length.
void readTextBody(std::istream& stream, uint32_t length, double& time, std::string& text)
{
    // The length covers the 8-byte time: 13 means a text of 5 bytes, 8 an empty one.
    if (length < sizeof time)
        invalidEntry();
    readOrFail(stream, time);
    text.resize(length - sizeof time);
    readOrFail(stream, text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

void metaDataWrite(std::ostream& stream, double time, double value)
{
    writeLittleEndian(stream, time);
    writeLittleEndian(stream, value);
}

void metaDataWrite(std::ostream& stream, double time, const std::string& text)
{
    writeLittleEndian(stream, static_cast<uint32_t>(text.size() + sizeof time));
    writeLittleEndian(stream, time);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void metaDataWrite(std::ostream& stream, double time, const std::vector<std::string>& texts)
{
    // Starts with the 4 bytes of the count, to which each text adds its bytes and 12 more: "ab"
    // and "c" give 4 + 14 + 13 = 31.
    uint32_t length = sizeof(uint32_t);
    for (const std::string& text : texts)
        length += static_cast<uint32_t>(text.size()) + s_textEntryOverhead;
    writeLittleEndian(stream, length);
    writeLittleEndian(stream, static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts)
        metaDataWrite(stream, time, text);
}

void metaDataWrite(std::ostream& stream, double time, const CursorImage& image)
{
    writeLittleEndian(stream, image.size() + CursorImage::s_fixedEntryBytes);
    writeLittleEndian(stream, time);
    writeLittleEndian(stream, image.identifier());
    writeLittleEndian(stream, image.size());
    // A size of 0 ends the entry here, and the reader makes of it an image that has only an
    // identifier.
    if (image.size() == 0)
        return;
    writeLittleEndian(stream, image.hotspotX());
    writeLittleEndian(stream, image.hotspotY());
    stream.write(reinterpret_cast<const char*>(image.image().data()),
                 static_cast<std::streamsize>(image.image().size()));
}

bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, double& value)
{
    if (bytesLeft < 2 * sizeof(double))
        return false;
    return readLittleEndian(stream, time) && readLittleEndian(stream, value);
}

bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, std::string& text)
{
    const uint32_t length = readEntryLength(stream, bytesLeft);
    readTextBody(stream, length, time, text);
    return true;
}

bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, std::vector<std::string>& texts)
{
    const uint32_t length = readEntryLength(stream, bytesLeft);
    uint32_t count = 0;
    if (length < sizeof count)
        invalidEntry();
    readOrFail(stream, count);
    uint64_t listLeft = length - sizeof count;
    texts.clear();
    // The time is stored only in the nested texts, so an empty list reads back with 0; otherwise
    // the last text's time stands.
    time = 0;
    for (uint32_t index = 0; index < count; ++index) {
        // Bounded by what is left of the list, not of the stream, so a nested text cannot reach
        // into the entry that follows.
        const uint32_t textLength = readEntryLength(stream, listLeft);
        std::string text;
        readTextBody(stream, textLength, time, text);
        texts.push_back(std::move(text));
        // Cannot wrap, since the length was accepted only if it and its own 4 bytes fit in
        // listLeft.
        listLeft -= sizeof textLength + textLength;
    }
    return true;
}

bool metaDataRead(std::istream& stream, uint64_t bytesLeft, double& time, CursorImage& image)
{
    // Kept so that the end of the entry can be found from its length, whichever branch is taken
    // below.
    const std::streampos entryStart = stream.tellg();
    const uint32_t length = readEntryLength(stream, bytesLeft);
    uint64_t identifier = 0;
    uint32_t size = 0;
    if (length < CursorImage::s_fixedEntryBytes)
        invalidEntry();
    readOrFail(stream, time);
    readOrFail(stream, identifier);
    readOrFail(stream, size);
    if (size <= CursorImage::imageOffset()) {
        // Sizes 1 to 8 cannot hold a hotspot: taken as a reference to the identifier.
        image = CursorImage(identifier);
    } else {
        // The check on length above keeps this subtraction from wrapping. As length itself fits in
        // the bytes left, the allocation below is bounded by the data at hand.
        if (size > length - CursorImage::s_fixedEntryBytes)
            invalidEntry();
        int32_t hotspotX = 0;
        int32_t hotspotY = 0;
        readOrFail(stream, hotspotX);
        readOrFail(stream, hotspotY);
        std::vector<uint8_t> bytes(size - CursorImage::imageOffset());
        readOrFail(stream, reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        image = CursorImage(identifier, hotspotX, hotspotY, std::move(bytes));
    }
    // Skips what the branches left unread, such as the bytes of an image too small to use. An
    // entry at 100 with length 30 ends at 134.
    stream.seekg(entryStart + static_cast<std::streamoff>(sizeof length + length));
    return true;
}

} // namespace QVXMetaData
