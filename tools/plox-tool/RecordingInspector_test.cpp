/*
 * Builds a tiny MP4 in memory from nested boxes and runs the inspector on it whole, cut at every
 * shorter length, and with a corrupted size field. Each case overwrites the same scratch file
 * before inspecting it.
 */
#include "RecordingInspector.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace ploxtool {
namespace {

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the inspector opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> box(const std::string& type, const std::vector<unsigned char>& payload)
{
    // The stored size counts the 8-byte header too, so a name of three characters makes a box of
    // 11 bytes.
    const auto size = static_cast<std::uint32_t>(payload.size() + 8);
    std::vector<unsigned char> bytes(size);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
        bytes[4 + i] = static_cast<unsigned char>(type[i]);
    }
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

// A movie with one named track, cut off at every length: the inspector
// answers or refuses, and never reads past what it was given.
TEST(RecordingInspector, TruncatedAndDamagedFilesGiveAnswersOrErrors)
{
    ploxtesting::ScratchFolder scratch;
    const auto name = box("udta", box("name", {'1', '0', '3'}));
    // In version 0 the time scale fills bytes 12 to 15 and the duration bytes 16 to 19, so setting
    // the last byte of each is enough for values below 256. 250 / 100 gives the 2.5 seconds
    // expected below.
    std::vector<unsigned char> mdhd(24, 0);
    mdhd[15] = 100; // time scale 100
    mdhd[19] = 250; // duration 250
    const auto trak = box("trak", [&] {
        auto payload = box("mdia", box("mdhd", mdhd));
        payload.insert(payload.end(), name.begin(), name.end());
        return payload;
    }());
    auto file = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 1});
    const auto moov = box("moov", trak);
    file.insert(file.end(), moov.begin(), moov.end());

    const auto path = scratch.file("movie.mp4");
    writeBytes(path, file);
    const auto summary = RecordingInspector::inspect(path);
    ASSERT_EQ(summary.tracks.size(), 1u);
    EXPECT_EQ(summary.tracks[0].name, "103");
    EXPECT_DOUBLE_EQ(summary.tracks[0].seconds(), 2.5);
    EXPECT_FALSE(summary.creator);

    // moov is the last box, so every cut either removes it or leaves it shorter than its stated
    // size, and both must throw.
    for (std::size_t length = 0; length < file.size(); ++length) {
        writeBytes(path, std::vector<unsigned char>(file.begin(), file.begin() + length));
        EXPECT_THROW(RecordingInspector::inspect(path), std::runtime_error) << "cut at " << length;
    }
    // A box that claims a child larger than itself.
    auto damaged = file;
    // This is byte 27, the lowest byte of the trak size, after 16 bytes of ftyp and 8 of moov
    // header. trak then claims 255 bytes inside a 67-byte payload, while moov itself still fits
    // the file.
    damaged[8 + 8 + 8 + 3] = 0xFF;
    writeBytes(path, damaged);
    EXPECT_NO_THROW(RecordingInspector::inspect(path));
    EXPECT_THROW(RecordingInspector::inspect(scratch.file("missing.mp4")), std::runtime_error);
}

} // namespace
} // namespace ploxtool
