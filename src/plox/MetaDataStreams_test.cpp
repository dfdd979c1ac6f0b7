/*
 * Exercises the metadata path from end to end: writing stream files, reading them back, finding
 * their last whole entry, appending them to a movie and finding them again inside MP4 atoms or
 * RIFF chunks. The helpers pass files between steps by path, and each writer is closed before its
 * file is read, since entries may be buffered until then. Damaged input is made by cutting or
 * patching byte strings. The expected sizes follow from the layout: a 24-byte header, then 16
 * bytes for each double or 4 + 20 + 13 for the sample cursor.
 */
#include "CursorImage.h"
#include "InFileStreamWrapper.h"
#include "MetaDataFileValidator.h"
#include "MetaDataParser.h"
#include "MetaDataReader.h"
#include "MetaDataUUID.h"
#include "MetaDataWriter.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace QVXMetaData;
namespace fs = std::filesystem;

namespace {

// Gives a test its own directory and deletes it with all its contents at the end. Declared first
// in a test, it is destroyed last, after the objects that hold files in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "metadata-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

template <typename T>
class Collector : public DataStreamObserver<T> {
public:
    bool dataRead(double time, const T& value) override
    {
        entries.emplace_back(time, value);
        return true;
    }
    std::vector<std::pair<double, T>> entries;
};

// Leaves a closed stream file at the path and returns the path, so that calls can be nested. The
// path must be new, because create refuses a name already taken. The default identifier suits
// cursor images; for another T the caller names the stream.
template <typename T>
std::string writeStream(const std::string& path, const std::vector<std::pair<double, T>>& entries,
                        const boost::uuids::uuid& identifier = s_cursorImageUUID)
{
    MetaDataWriter<T> writer;
    EXPECT_TRUE(writer.create(path));
    EXPECT_TRUE(writer.writeHeader(identifier, 1));
    for (const auto& [time, value] : entries)
        writer.write(time, value, false);
    writer.close();
    return path;
}

template <typename T>
std::vector<std::pair<double, T>> readStream(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    Collector<T> collector;
    MetaDataReader<T>().parseStream(collector, stream, 0, fs::file_size(path));
    return collector.entries;
}

std::string bytesOf(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint64_t lastValidPos(const std::string& bytes)
{
    std::istringstream stream(bytes);
    MetaDataStreamHeader header;
    header.read(stream);
    PLOX::InFileStreamWrapper wrapper(stream);
    return PLOX::MetaDataFileValidator::calcLastValidPos(wrapper, bytes.size(), header.fixedEntrySize);
}

// A closed PLOX recording of a few frames, as the writer leaves it.
std::string makeRecording(const ScratchFolder& folder, const std::string& name)
{
    const std::string path = folder.file(name);
    auto writer = PLOX::Writer::create(path, PLOX::CreatorAttributes("Vorlesk", "1"));
    auto video = writer->createH264Track(64, 48, 15, PLOX::TrackTagScreen, -1, false);
    const std::vector<uint8_t> frame(64 * 48 * 4, 0x80);
    for (int index = 0; index < 3; ++index)
        video->encodeFrame(frame.data(), 1, PLOX::kPixelFormatBGRA, 64 * 4);
    writer->close();
    return path;
}

// The command's output is discarded and only its exit status counts, so a machine without ffprobe
// on its path gets false as well.
bool ffprobeAccepts(const std::string& path)
{
    return std::system(("ffprobe -v error -show_streams '" + path + "' > /dev/null 2>&1").c_str()) == 0;
}

// Its 5 image bytes plus 8 more make the 13-byte payload that the size checks below count on;
// another image length changes those numbers.
const CursorImage s_arrow(7, 3, 4, {1, 2, 3, 4, 5});

} // namespace

TEST(MetaDataStreams, EveryValueTypeReadsBackAsWritten)
{
    ScratchFolder folder;
    const std::vector<std::pair<double, double>> doubles = {{0.0, 1.0}, {0.5, 0.0}, {1.25, -3.5}};
    const std::vector<std::pair<double, std::string>> texts = {{1.0, "Intro"}, {2.0, ""}, {3.0, "Ü ok"}};
    const std::vector<std::pair<double, std::vector<std::string>>> lists = {{4.0, {"a", "bc"}}, {5.0, {"d"}}};
    const std::vector<std::pair<double, CursorImage>> cursors = {{0.0, s_arrow}, {0.1, CursorImage(9)}};

    EXPECT_EQ(readStream<double>(writeStream(folder.file("d.dat"), doubles, s_cursorOpacityUUID)), doubles);
    EXPECT_EQ(readStream<std::string>(writeStream(folder.file("t.dat"), texts, s_slideTitlesUUID)), texts);
    EXPECT_EQ(readStream<std::vector<std::string>>(writeStream(folder.file("l.dat"), lists, s_slideTextUUID)),
              lists);
    EXPECT_EQ(readStream<CursorImage>(writeStream(folder.file("c.dat"), cursors)), cursors);
}

TEST(MetaDataStreams, EntryLayoutMatchesTheFileFormat)
{
    ScratchFolder folder;
    const std::string bytes = bytesOf(writeStream<CursorImage>(folder.file("c.dat"), {{0.5, s_arrow}}));
    // Header: identifier bytes in text order, version 1, entry size 0; then L = S + 20, S = 5 + 8.
    ASSERT_EQ(bytes.size(), 24u + 4 + 20 + 13);
    // The cursor image identifier starts 2b7b6af1, so bytes 0 and 3 show that the text order is
    // kept and not reversed within a group.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x2b);
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0xf1);
    EXPECT_EQ(bytes.substr(16, 8), std::string("\1\0\0\0\0\0\0\0", 8));
    // Octal 41 is 33, the length L = 13 + 20. The explicit count of 4 keeps the zero bytes, which
    // would otherwise end the literal.
    EXPECT_EQ(bytes.substr(24, 4), std::string("\41\0\0\0", 4));
    EXPECT_EQ(bytes.substr(44, 4), std::string("\15\0\0\0", 4));

    const std::string opacity =
        bytesOf(writeStream<double>(folder.file("o.dat"), {{1.0, 0.0}}, s_cursorOpacityUUID));
    // Octal 20 is 16: a double entry has a fixed size, 8 bytes of time and 8 of value, and needs
    // no length field.
    EXPECT_EQ(opacity.substr(20, 4), std::string("\20\0\0\0", 4));
}

TEST(MetaDataStreams, UnknownIdentifierOrVersionDeliversNothing)
{
    ScratchFolder folder;
    // Not a known stream: 6af4 falls in the gap between cursor opacity, 6af3, and keyboard action,
    // 6af5.
    const auto foreign = boost::uuids::string_generator()("2b7b6af4-7a1f-11e2-83d0-0017f200be7f");
    EXPECT_TRUE(readStream<double>(writeStream<double>(folder.file("f.dat"), {{1, 1}}, foreign)).empty());

    MetaDataWriter<double> writer;
    writer.create(folder.file("v.dat"));
    // The identifier is known here, so version 2 alone, where 1 is current, must keep the reader
    // from delivering the entry.
    writer.writeHeader(s_cursorOpacityUUID, 2);
    writer.write(1, 1, true);
    writer.close();
    EXPECT_TRUE(readStream<double>(folder.file("v.dat")).empty());
}

TEST(MetaDataStreams, ReaderRefusesEntriesReachingPastTheStream)
{
    ScratchFolder folder;
    std::string bytes = bytesOf(writeStream<CursorImage>(folder.file("c.dat"), {{0.5, s_arrow}}));
    // Starts at 25 because the first 24 bytes are a complete header without entries, which is a
    // valid stream. Every longer cut ends inside the single entry, which spans bytes 24 to 60.
    for (size_t cut = 25; cut < bytes.size(); ++cut) {
        std::istringstream stream(bytes.substr(0, cut));
        Collector<CursorImage> collector;
        EXPECT_THROW(MetaDataReader<CursorImage>().parseStream(collector, stream, 0, cut), std::runtime_error)
            << "cut at " << cut;
    }
}

TEST(MetaDataFileValidator, FindsTheEndOfTheLastCompleteEntry)
{
    ScratchFolder folder;
    const std::string doubles =
        bytesOf(writeStream<double>(folder.file("d.dat"), {{0, 1}, {1, 0}, {2, 1}}, s_cursorOpacityUUID));
    const std::string cursors =
        bytesOf(writeStream<CursorImage>(folder.file("c.dat"), {{0, s_arrow}, {1, CursorImage(8)}}));
    const size_t firstCursorEnd = 24 + 4 + 20 + 13;
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t expected;
    };
    // The double stream is 24 + 3 * 16 = 72 bytes; cut to 61 it keeps two entries and ends at 56.
    // Cut to 63, the cursor stream has only 2 of the 4 length bytes of its second entry, so the
    // answer falls back to 61. Input shorter than a header gives its own length.
    const Case cases[] = {
        {"header only", doubles.substr(0, 24), 24},
        {"shorter than a header", doubles.substr(0, 10), 10},
        {"double stream with 5 spare bytes", doubles.substr(0, 24 + 32 + 5), 24 + 32},
        {"whole double stream", doubles, doubles.size()},
        {"first entry cut short", cursors.substr(0, 30), 24},
        {"length field cut short", cursors.substr(0, firstCursorEnd + 2), firstCursorEnd},
        {"last entry cut short", cursors.substr(0, cursors.size() - 1), firstCursorEnd},
        {"whole cursor stream", cursors, cursors.size()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lastValidPos(c.bytes), c.expected) << c.name;

    // A length of zero cannot belong to an entry, since a length counts at least the 20 fixed
    // bytes. That is damage rather than a cut end, so it throws instead of giving a position.
    std::string zeroLength = cursors.substr(0, 24) + std::string(8, '\0');
    EXPECT_THROW(lastValidPos(zeroLength), std::runtime_error);
}

TEST(AppendingMetaData, AppendsCompleteEntriesThatTheParserFindsAgain)
{
    ScratchFolder folder;
    const std::string movie = makeRecording(folder, "recording.plox");
    const uint64_t movieSize = fs::file_size(movie);
    const std::string cursors = writeStream<CursorImage>(folder.file("c.dat"), {{0, s_arrow}, {1, CursorImage(3)}});
    const std::string opacity = writeStream<double>(folder.file("o.dat"), {{0, 1}, {2, 0}}, s_cursorOpacityUUID);
    fs::resize_file(cursors, fs::file_size(cursors) - 3); // last entry cut short, as after a crash
    writeBytes(folder.file("empty.dat"), "");
    writeBytes(folder.file("corrupt.dat"), bytesOf(cursors).substr(0, 24) + std::string(8, '\0'));

    // The missing, empty and corrupt files stand between two usable ones, so the call must pass
    // over them and still reach the opacity stream.
    PLOX::Writer::appendMetaDataFiles(
        movie, {cursors, folder.file("missing.dat"), folder.file("empty.dat"), folder.file("corrupt.dat"), opacity});

    // The outer QVXM atom adds 16 bytes of header, the cursor atom 16 + 61 and the opacity atom 16
    // + 56, in all 165. The cut second cursor entry and the three unusable files add nothing.
    const uint64_t cursorBytes = 24 + 4 + 20 + 13;
    EXPECT_EQ(fs::file_size(movie), movieSize + 16 + (16 + cursorBytes) + (16 + 24 + 32));
    const std::string appended = bytesOf(movie).substr(movieSize);
    EXPECT_EQ(appended.substr(0, 8), std::string("\0\0\0\1QVXM", 8));
    // 0x4d is 77: the 16-byte atom header plus 61 stream bytes.
    EXPECT_EQ(appended.substr(16, 16), std::string("\0\0\0\1DATA\0\0\0\0\0\0\0\x4d", 16));
    EXPECT_TRUE(ffprobeAccepts(movie));

    const auto parser = MetaDataParser::create(movie);
    EXPECT_EQ(parser->getStreamType(), MetaDataParser::MP4);
    EXPECT_EQ(parser->getAvailableMetaDataUUIDs(), (std::vector{s_cursorImageUUID, s_cursorOpacityUUID}));
    EXPECT_EQ(parser->fileDataForUUID(s_cursorImageUUID),
              (MetaDataParser::CachedFileData{movieSize + 32, cursorBytes}));
    EXPECT_EQ(parser->fileDataForUUID(s_slideTitlesUUID), MetaDataParser::CachedFileData{});
    std::map<boost::uuids::uuid, std::string> data;
    parser->loadAllData(data);
    EXPECT_EQ(data[s_cursorOpacityUUID], bytesOf(opacity));
}

TEST(AppendingMetaData, RefusesAMovieThatDoesNotExist)
{
    ScratchFolder folder;
    // Even with nothing to append a missing movie is an error, and the attempt must not leave a
    // new file behind.
    EXPECT_THROW(PLOX::Writer::appendMetaDataFiles(folder.file("none.mp4"), {}), std::runtime_error);
    EXPECT_FALSE(fs::exists(folder.file("none.mp4")));
}

namespace {

// Builds an atom in the long form: a 32-bit size of 1, the type, then a big-endian 64-bit size
// that counts the 16 header bytes too. A payload of 2 bytes gives size 18.
std::string atom64(const std::string& type, const std::string& payload)
{
    std::string header("\0\0\0\1", 4);
    header += type;
    const uint64_t size = 16 + payload.size();
    for (int shift = 56; shift >= 0; shift -= 8)
        header += static_cast<char>((size >> shift) & 0xff);
    return header + payload;
}

// The size counts the payload alone and is copied in host byte order, which is the right order on
// a little-endian machine. An odd payload gets a zero pad byte that the size leaves out: 1 byte of
// payload gives size 1 and 10 bytes in all.
std::string chunk(const std::string& type, const std::string& payload)
{
    const uint32_t size = static_cast<uint32_t>(payload.size());
    std::string bytes = type + std::string(reinterpret_cast<const char*>(&size), 4) + payload;
    return size % 2 ? bytes + '\0' : bytes;
}

} // namespace

TEST(MetaDataParser, FindsStreamsInEveryContainerKind)
{
    ScratchFolder folder;
    const std::string opacity =
        bytesOf(writeStream<double>(folder.file("o.dat"), {{0, 1}}, s_cursorOpacityUUID));
    const std::string titles =
        bytesOf(writeStream<std::string>(folder.file("t.dat"), {{0, "odd"}}, s_slideTitlesUUID));
    const std::string mp4 = atom64("free", "xx")
        + atom64("QVXM", atom64("DATA", opacity) + atom64("junk", "abc") + atom64("DATA", titles));
    writeBytes(folder.file("movie.MOV"), mp4);
    // The one-byte LIST chunk has a pad byte, which must be skipped as well or the DATA after it
    // would be read one byte early.
    const std::string riff = chunk("RIFF", "WAVEfmt ")
        + chunk("QVXM", chunk("DATA", titles) + chunk("LIST", "x") + chunk("DATA", opacity));
    writeBytes(folder.file("sound.wav"), riff);
    writeBytes(folder.file("notes.txt"), opacity);

    const auto movie = MetaDataParser::create(folder.file("movie.MOV"));
    EXPECT_EQ(movie->getStreamType(), MetaDataParser::MP4);
    EXPECT_EQ(movie->fileDataForUUID(s_slideTitlesUUID).length, titles.size());
    EXPECT_EQ(movie->getAvailableMetaDataUUIDs().size(), 2u);

    const auto sound = MetaDataParser::create(folder.file("sound.wav"));
    EXPECT_EQ(sound->getStreamType(), MetaDataParser::RIFF);
    std::map<boost::uuids::uuid, std::string> data;
    sound->loadAllData(data);
    EXPECT_EQ(data[s_slideTitlesUUID], titles);
    EXPECT_EQ(data[s_cursorOpacityUUID], opacity);

    EXPECT_EQ(MetaDataParser::create(folder.file("o.dat"))->fileDataForUUID(s_cursorOpacityUUID).length,
              opacity.size());
    // The same bytes are found in o.dat but not under this name, so the extension decides how a
    // file is read.
    EXPECT_TRUE(MetaDataParser::create(folder.file("notes.txt"))->getAvailableMetaDataUUIDs().empty());

    std::istringstream stream(mp4);
    EXPECT_EQ(MetaDataParser::create(stream, MetaDataParser::MP4)->getAvailableMetaDataUUIDs().size(), 2u);
}

TEST(MetaDataParser, SurvivesContainersCutAnywhere)
{
    ScratchFolder folder;
    const std::string opacity =
        bytesOf(writeStream<double>(folder.file("o.dat"), {{0, 1}}, s_cursorOpacityUUID));
    const std::string mp4 = atom64("free", "") + atom64("QVXM", atom64("DATA", opacity) + atom64("DATA", opacity));
    const std::string riff = chunk("QVXM", chunk("DATA", opacity) + chunk("DATA", opacity));
    for (const auto& [bytes, type] : {std::pair{mp4, MetaDataParser::MP4}, std::pair{riff, MetaDataParser::RIFF}}) {
        // Runs 145 cuts for the atoms and 105 for the chunks, from nothing to the whole container.
        // A stream cut short must be left out, not loaded in part. Both DATA parts hold the same
        // 40 bytes, so the expected value is the same whichever one is loaded.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            std::istringstream stream(bytes.substr(0, cut));
            const auto parser = MetaDataParser::create(stream, type);
            std::map<boost::uuids::uuid, std::string> data;
            parser->loadAllData(data);
            for (const auto& [identifier, streamBytes] : data)
                EXPECT_EQ(streamBytes, opacity) << "cut at " << cut;
        }
    }
}
