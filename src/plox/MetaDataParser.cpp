/*
 * Scans a bare stream file, an MP4 file or a RIFF file and remembers, by identifier, where each
 * metadata stream lies. Both factory functions build a parser and then run the scan, which picks
 * the walk for the stream type. The MP4 and RIFF walks step over the file by the stored sizes and
 * descend only into the metadata container. Each route ends in the same step, which reads a
 * stream's header and stores its place. Lookups use that map alone, while loading goes back to the
 * stream and moves its position.
 */
#include "MetaDataParser.h"

#include "MetaDataFileParser.h"
#include "MetaDataStreamHeader.h"
#include "MetaDataStreamParser.h"
#include "ParserUtil.h"

#include <iostream>

namespace QVXMetaData {

namespace {

constexpr uint64_t s_chunkHeaderSize = 8;

uint64_t position(std::istream& stream)
{
    return static_cast<uint64_t>(stream.tellg());
}

void seekTo(std::istream& stream, uint64_t offset)
{
    stream.seekg(static_cast<std::streamoff>(offset));
}

} // namespace

std::unique_ptr<MetaDataParser> MetaDataParser::create(const std::string& path)
{
    auto parser = std::make_unique<MetaDataFileParser>(path);
    // Called after construction because the scan uses virtual methods, which a base class
    // constructor could not dispatch to the derived class.
    parser->cacheFileStreamInfo();
    return parser;
}

std::unique_ptr<MetaDataParser> MetaDataParser::create(std::istream& stream, StreamType type)
{
    auto parser = std::make_unique<MetaDataStreamParser>(stream, type);
    parser->cacheFileStreamInfo();
    return parser;
}

std::vector<boost::uuids::uuid> MetaDataParser::getAvailableMetaDataUUIDs() const
{
    std::vector<boost::uuids::uuid> identifiers;
    for (const auto& entry : m_streams)
        identifiers.push_back(entry.first);
    return identifiers;
}

MetaDataParser::CachedFileData MetaDataParser::fileDataForUUID(const boost::uuids::uuid& identifier) const
{
    const auto found = m_streams.find(identifier);
    // An unknown identifier gets offset 0 and length 0. No cached stream has length 0, as caching
    // needs at least the 24 header bytes.
    return found == m_streams.end() ? CachedFileData{} : found->second;
}

void MetaDataParser::loadAllData(std::map<boost::uuids::uuid, std::string>& data)
{
    std::istream& stream = getStream();
    for (const auto& [identifier, place] : m_streams) {
        // A short read on one stream sets the fail flag, which would make the seek for the next
        // one fail too.
        stream.clear();
        seekTo(stream, place.offset);
        if (!stream)
            continue;
        std::string bytes(place.length, '\0');
        // Only a complete read is stored; otherwise the caller's map keeps what it had for this
        // identifier.
        if (stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            data[identifier] = std::move(bytes);
    }
}

void MetaDataParser::cacheFileStreamInfo()
{
    m_streams.clear();
    std::istream& stream = getStream();
    stream.clear();
    const uint64_t fileSize = ParserUtil::calcFileSize(stream);
    seekTo(stream, 0);
    switch (getStreamType()) {
    case StreamFile:
        cacheStreamFile(fileSize);
        break;
    case MP4:
        cacheMP4(fileSize);
        break;
    case RIFF:
        cacheRIFF(fileSize);
        break;
    case Unknown:
        break;
    }
}

void MetaDataParser::cacheStreamFile(uint64_t fileSize)
{
    cacheStreamAt(0, fileSize);
}

void MetaDataParser::cacheMP4(uint64_t fileSize)
{
    std::istream& stream = getStream();
    while (stream && position(stream) < fileSize) {
        const uint64_t atomStart = position(stream);
        uint64_t size = 0;
        std::string type;
        // A size below the header just read, 0 included, would send the walk back over bytes it
        // has already seen, so it ends here.
        if (!ParserUtil::readAtomSizeAndType(stream, fileSize, size, type) || size == 0
            || size < position(stream) - atomStart)
            return;
        // Compared by subtraction, since atomStart + size could wrap for a huge 64-bit size. The
        // loop condition keeps fileSize above atomStart.
        const bool isLastAtom = size >= fileSize - atomStart;
        if (type == "QVXM")
            cacheMP4MetaDataAtom(isLastAtom ? fileSize : atomStart + size, fileSize);
        if (isLastAtom)
            return;
        // Seeks from the atom's start because the walk inside a metadata atom has moved the stream
        // and may have set its error flags.
        stream.clear();
        seekTo(stream, atomStart + size);
    }
}

void MetaDataParser::cacheMP4MetaDataAtom(uint64_t atomEnd, uint64_t fileSize)
{
    std::istream& stream = getStream();
    while (stream && position(stream) < fileSize && position(stream) < atomEnd) {
        const uint64_t childStart = position(stream);
        uint64_t size = 0;
        std::string type;
        if (!ParserUtil::readAtomSizeAndType(stream, fileSize, size, type) || size == 0)
            return;
        const uint64_t dataStart = position(stream);
        // Measured rather than assumed: an MP4 atom header has 8 bytes, or 16 when it carries a
        // 64-bit size.
        const uint64_t headerSize = dataStart - childStart;
        // A child shorter than its own header or reaching past the file cannot be read.
        if (size < headerSize || size > fileSize - childStart)
            return;
        if (type == "DATA") {
            if (size < headerSize + MetaDataStreamHeader::s_size)
                return;
            // A child of 116 bytes with a 16-byte header holds a stream of 100 bytes.
            cacheStreamAt(dataStart, size - headerSize);
        } else {
            std::cerr << "Found a non DATA atom mixed in the QVX meta data" << std::endl;
        }
        stream.clear();
        seekTo(stream, childStart + size);
    }
}

void MetaDataParser::cacheRIFF(uint64_t fileSize)
{
    std::istream& stream = getStream();
    while (stream && position(stream) < fileSize) {
        const uint64_t chunkStart = position(stream);
        std::string type;
        uint32_t size = 0;
        if (!ParserUtil::readChunkTypeAndSize(stream, fileSize, type, size) || size == 0)
            return;
        const uint64_t chunkEnd = chunkStart + s_chunkHeaderSize + size;
        if (type == "QVXM" && !cacheRIFFMetaDataChunk(chunkEnd, fileSize))
            return;
        stream.clear();
        // RIFF pads a chunk of odd size with a byte that the size leaves out: a chunk at 100 with
        // size 5 ends at 113, and the next starts at 114.
        seekTo(stream, chunkEnd + (size % 2));
    }
}

// Answers false when a child of length 0 ends the whole parse.
bool MetaDataParser::cacheRIFFMetaDataChunk(uint64_t chunkEnd, uint64_t fileSize)
{
    std::istream& stream = getStream();
    while (stream && position(stream) < fileSize && position(stream) < chunkEnd) {
        const uint64_t childStart = position(stream);
        std::string type;
        uint32_t size = 0;
        // An unreadable child header ends only this chunk; the outer walk goes on from the chunk's
        // known end.
        if (!ParserUtil::readChunkTypeAndSize(stream, fileSize, type, size))
            return true;
        if (size == 0)
            return false;
        if (type == "DATA") {
            if (size < MetaDataStreamHeader::s_size || size > fileSize - childStart - s_chunkHeaderSize)
                return true;
            cacheStreamAt(childStart + s_chunkHeaderSize, size);
        } else {
            std::cerr << "Found a non DATA chunk mixed in the QVX meta data" << std::endl;
        }
        stream.clear();
        seekTo(stream, childStart + s_chunkHeaderSize + size + (size % 2));
    }
    return true;
}

void MetaDataParser::cacheStreamAt(uint64_t offset, uint64_t length)
{
    std::istream& stream = getStream();
    seekTo(stream, offset);
    MetaDataStreamHeader header;
    // When two streams carry the same identifier, the later one replaces the earlier. A stream
    // whose header cannot be read is left out.
    if (length >= MetaDataStreamHeader::s_size && header.read(stream))
        m_streams[header.identifier] = CachedFileData{offset, length};
}

} // namespace QVXMetaData
