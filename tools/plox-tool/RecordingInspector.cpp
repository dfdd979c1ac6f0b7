/*
 * Reads the structure of an MP4 file without decoding its media. The top-level boxes are listed
 * from their headers, then the moov box and a creator atom of the expected size are loaded, and
 * readTrack picks the fields out of each trak. A missing field becomes zero or empty, whereas a
 * file without a usable moov is an error.
 */
#include "RecordingInspector.h"

#include "Mp4Box.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ploxtool {

namespace {

// A movie index larger than this is not one we wrote.
constexpr std::uint64_t kLargestMovieBox = std::uint64_t{1} << 28;
constexpr std::size_t kCreatorPayloadSize = PLOX::PLOXHeader::kStoredSize;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct TopLevelBox {
    std::string type;
    // Counted from the start of the file and just past the header, whether that took 8 or 16
    // bytes.
    std::uint64_t payloadOffset;
    std::uint64_t payloadSize;
};

// The most significant byte comes first: 00 00 01 02 gives 258. A width above 8 would shift the
// leading bytes out.
std::uint64_t bigEndian(const unsigned char* bytes, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Walks the top-level boxes by their headers only, so a large media-data box is never read.
std::vector<TopLevelBox> topLevelBoxes(std::FILE* file)
{
    std::vector<TopLevelBox> boxes;
    std::fseek(file, 0, SEEK_END);
    const auto fileSize = static_cast<std::uint64_t>(ftello(file));
    std::uint64_t offset = 0;
    unsigned char header[16];
    // offset never passes fileSize, because a box is accepted only if it fits in what is left, so
    // the subtractions below cannot wrap.
    while (offset + 8 <= fileSize) {
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
            break;
        std::uint64_t size = bigEndian(header, 4);
        std::uint64_t headerSize = 8;
        // A 32-bit size of 1 means that the real size follows as 64 bits, and 0 means that the box
        // runs to the end of the file.
        if (size == 1) {
            if (std::fread(header + 8, 1, 8, file) != 8)
                break;
            size = bigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - offset;
        }
        // The size includes the header, so a smaller one would make the payload size wrap, and a
        // 64-bit size of 0 would keep the loop in place. A box cut off by the end of the file
        // stops the walk, but those before it are kept.
        if (size < headerSize || size > fileSize - offset)
            break;
        boxes.push_back({std::string(reinterpret_cast<char*>(header) + 4, 4), offset + headerSize, size - headerSize});
        offset += size;
    }
    return boxes;
}

std::vector<std::uint8_t> readPayload(std::FILE* file, const TopLevelBox& box)
{
    // Allocates the whole payload at once, so callers must bound the size before they call.
    std::vector<std::uint8_t> bytes(box.payloadSize);
    if (fseeko(file, static_cast<off_t>(box.payloadOffset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot read the " + box.type + " box");
    return bytes;
}

} // namespace

RecordingInspector::Summary RecordingInspector::inspect(const std::string& path)
{
    const FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    Summary summary;
    bool hasMovie = false;
    for (const auto& box : topLevelBoxes(file.get())) {
        if (box.type == "moov" && box.payloadSize <= kLargestMovieBox) {
            const auto bytes = readPayload(file.get(), box);
            for (const auto& trak : Mp4Box("moov", bytes).children())
                if (trak.type() == "trak")
                    summary.tracks.push_back(readTrack(trak));
            hasMovie = true;
        } else if (box.type == "QVXR" && box.payloadSize == kCreatorPayloadSize) {
            // The size check ensures that fromBytes gets kStoredSize bytes, and the temporary
            // vector lives until the end of the statement. A QVXR box of another size leaves
            // creator empty.
            summary.creator = PLOX::PLOXHeader::fromBytes(readPayload(file.get(), box).data());
        }
    }
    if (!hasMovie)
        throw std::runtime_error(path + " has no movie index: the recording was not closed. If its backup index is "
                                 "there, rebuild it with: plox-tool recover " + path + " " + path + ".bif OUT");
    return summary;
}

RecordingInspector::Track RecordingInspector::readTrack(const Mp4Box& trak)
{
    Track track;
    if (const auto tkhd = trak.child("tkhd")) {
        // The first byte is the version. Version 1 widens the two times before the ID from 4 to 8
        // bytes, which moves it from 4 + 4 + 4 = 12 to 4 + 8 + 8 = 20.
        const bool wide = tkhd->readUInt(0, 1).value_or(0) == 1;
        track.trackId = static_cast<std::uint32_t>(tkhd->readUInt(wide ? 20 : 12, 4).value_or(0));
    }
    if (const auto mdhd = trak.child("mdia.mdhd")) {
        const bool wide = mdhd->readUInt(0, 1).value_or(0) == 1;
        track.timeScale = static_cast<std::uint32_t>(mdhd->readUInt(wide ? 20 : 12, 4).value_or(0));
        // The duration follows the 4-byte time scale, hence 16 or 24, and is itself 8 bytes wide
        // in version 1.
        track.duration = mdhd->readUInt(wide ? 24 : 16, wide ? 8 : 4).value_or(0);
    }
    if (const auto stsd = trak.child("mdia.minf.stbl.stsd")) {
        // The entries start after 4 bytes of version and flags and a 4-byte count.
        const auto entries = stsd->children(8);
        if (!entries.empty())
            track.sampleEntry = entries.front().type();
    }
    if (const auto stsz = trak.child("mdia.minf.stbl.stsz"))
        track.sampleCount = stsz->readUInt(8, 4).value_or(0);
    if (const auto name = trak.child("udta.name")) {
        const auto bytes = name->payload();
        track.name.assign(bytes.begin(), bytes.end());
        // Drops a terminating zero and what follows it. Without one, find returns npos and substr
        // keeps the whole name.
        track.name = track.name.substr(0, track.name.find('\0'));
    }
    return track;
}

} // namespace ploxtool
