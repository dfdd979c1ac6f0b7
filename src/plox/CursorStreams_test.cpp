/*
 * Exercises the cursor streams from writing to reading. The fixture makes a fresh folder and
 * starts a writer on an image stream and an opacity stream. Tests feed it cursors, usually stop
 * it, then inspect the raw entries or let CursorReader rebuild the images. Between them they fix
 * which writes are stored, which become references and which are dropped.
 */
#include "CursorReader.h"
#include "CursorWriter.h"
#include "MetaDataReader.h"
#include "MetaDataUUID.h"
#include "MetaDataWriter.h"
#include "PngDecoder.h"
#include "PngEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

using namespace PLOX;
namespace fs = std::filesystem;

namespace {

class CursorStreams : public testing::Test {
protected:
    CursorStreams()
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string of
        // its own.
        std::string pattern = (fs::temp_directory_path() / "cursor-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        writer = CursorWriter::create(imagePath(), opacityPath());
        writer->start();
    }
    ~CursorStreams() override { fs::remove_all(m_folder); }

    std::string imagePath() const { return (m_folder / "cursorImageData.dat").string(); }
    std::string opacityPath() const { return (m_folder / "cursorOpacityData.dat").string(); }
    std::string file(const std::string& name) const { return (m_folder / name).string(); }

    // A 4 x 3 cursor whose pixels follow from the seed; rows padded to 20 bytes.
    static std::vector<uint8_t> cursorPixels(uint8_t seed)
    {
        // The 0xEE fill stays only in the four padding bytes of each row, where it would stand out
        // if padding were taken for pixels.
        std::vector<uint8_t> pixels(3 * 20, 0xEE);
        for (size_t row = 0; row < 3; ++row)
            for (size_t byte = 0; byte < 16; ++byte)
                pixels[row * 20 + byte] = static_cast<uint8_t>(seed + row * 16 + byte);
        return pixels;
    }

    void writeCursor(double time, uint64_t identifier, uint8_t seed)
    {
        // The writer takes a non-const pointer and can reorder the caller's pixels, so it gets a
        // fresh copy on each call.
        std::vector<uint8_t> pixels = cursorPixels(seed);
        writer->writeCursorData(time, identifier, 4, 3, 20, pixels.data(), 1, 2, 0);
    }

    // Reads a whole stream back as pairs of time and value, in stored order. Writing should be
    // flushed or stopped first, since the length is taken from the file's present size.
    template <typename T>
    std::vector<std::pair<double, T>> entries(const std::string& path)
    {
        struct Collector : QVXMetaData::DataStreamObserver<T> {
            bool dataRead(double time, const T& value) override
            {
                read.emplace_back(time, value);
                return true;
            }
            std::vector<std::pair<double, T>> read;
        } collector;
        std::ifstream stream(path, std::ios::binary);
        QVXMetaData::MetaDataReader<T>().parseStream(collector, stream, 0, fs::file_size(path));
        return collector.read;
    }

    std::vector<std::pair<uint64_t, uint32_t>> imageEntries()
    {
        std::vector<std::pair<uint64_t, uint32_t>> identifiersAndSizes;
        for (const auto& [time, image] : entries<QVXMetaData::CursorImage>(imagePath()))
            identifiersAndSizes.emplace_back(image.identifier(), image.size());
        return identifiersAndSizes;
    }

    std::unique_ptr<CursorWriter> writer;

private:
    fs::path m_folder;
};

} // namespace

// A second recording in the same folder, or whatever another user planted under a stream's
// name, fails the writer at once: its stream would otherwise be lost or land in a stranger's file.
TEST_F(CursorStreams, AStreamThatCannotBeMadeNewFailsTheWriterAndWritesNothingThere)
{
    // The fixture's own writer already made both files, so a second writer on the same paths must
    // throw.
    EXPECT_THROW(CursorWriter::create(imagePath(), opacityPath()), std::runtime_error);
    std::ofstream(file("victim")) << "victim";
    // Only the opacity path is a link here; the image path is still free, so the failure has to
    // come from the second stream.
    ASSERT_EQ(::symlink(file("victim").c_str(), file("linked.dat").c_str()), 0);
    EXPECT_THROW(CursorWriter::create(file("new.dat"), file("linked.dat")), std::runtime_error);
    std::ifstream victim(file("victim"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    // The stream file may be read and written by its owner alone.
    EXPECT_EQ(fs::status(imagePath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CursorStreams, StartLeavesTwoHeaderOnlyStreams)
{
    // 24 bytes are the stream header, the size against which later tests see whether an entry was
    // written.
    EXPECT_EQ(fs::file_size(imagePath()), 24u);
    EXPECT_EQ(fs::file_size(opacityPath()), 24u);
    EXPECT_TRUE(imageEntries().empty());
}

TEST_F(CursorStreams, EachImageIsStoredOnceAndLaterReferenced)
{
    writeCursor(0.0, 1, 10);
    EXPECT_GT(fs::file_size(imagePath()), 24u) << "the first entry is flushed at once";
    writeCursor(0.1, 1, 10);   // same cursor again: nothing
    writeCursor(0.2, 3, 90);   // a new image
    writeCursor(0.3, 2, 10);   // another identifier, same bytes as 1: a reference to 1
    writeCursor(0.4, 1, 10);   // 1 was the last written: nothing
    writeCursor(0.5, 3, 90);   // back to 3: a reference
    writeCursor(0.6, 2, 10);   // found again through the recently used list: a reference to 1
    writer->stop();

    const auto written = imageEntries();
    // Seven calls leave five entries: two images and three references. Identifier 2 never appears,
    // because its bytes equal those of 1 and its entries name 1 instead.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[0].first, 1u);
    // More than the 8 hotspot bytes, so a real image follows them.
    EXPECT_GT(written[0].second, 8u);
    EXPECT_EQ(written[1].first, 3u);
    // The extra parentheses keep the commas inside the vector expressions from splitting the
    // macro's arguments.
    EXPECT_EQ((std::vector(written.begin() + 2, written.end())),
              (std::vector<std::pair<uint64_t, uint32_t>>{{1, 0}, {3, 0}, {1, 0}}));
}

TEST_F(CursorStreams, InvalidCursorDataWritesNothing)
{
    std::vector<uint8_t> pixels = cursorPixels(0);
    // Each call spoils one argument: width 0, height 0, row length 0, no pixels, and at last a
    // width of 8, which needs 32 bytes where the row has 20.
    writer->writeCursorData(0, 1, 0, 3, 20, pixels.data(), 0, 0, 0);
    writer->writeCursorData(0, 2, 4, 0, 20, pixels.data(), 0, 0, 0);
    writer->writeCursorData(0, 3, 4, 3, 0, pixels.data(), 0, 0, 0);
    writer->writeCursorData(0, 4, 4, 3, 20, nullptr, 0, 0, 0);
    writer->writeCursorData(0, 5, 8, 3, 20, pixels.data(), 0, 0, 0); // rows too short to encode
    writer->stop();
    EXPECT_TRUE(imageEntries().empty());
}

TEST_F(CursorStreams, ReaderRebuildsTheImagesAsRGBA)
{
    std::vector<uint8_t> swapped = cursorPixels(40);
    writer->writeCursorData(0.0, 7, 4, 3, 20, swapped.data(), 1, 2, 32);
    writeCursor(0.1, 8, 10);
    writer->stop();

    // The first pixel was 40, 41, 42, 43. With its first and third bytes exchanged it starts with
    // 42.
    EXPECT_EQ(swapped[0], 40 + 2) << "red and blue exchanged in the caller's pixels";
    const auto reader = CursorReader::create(imagePath());
    ASSERT_EQ(reader->allCursorData()->size(), 2u);
    const auto cursor = reader->cursorDataForIdentifier(7);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->hotspotX, 1);
    EXPECT_EQ(cursor->hotspotY, 2);
    // Decoded rows are packed, 4 pixels * 4 bytes, while the source rows take 20. That is why the
    // loop compares row by row and skips the padding.
    ASSERT_EQ(cursor->bitmap->rowBytes(), 16);
    for (size_t row = 0; row < 3; ++row)
        EXPECT_TRUE(std::equal(swapped.begin() + row * 20, swapped.begin() + row * 20 + 16,
                               cursor->bitmap->pixels().begin() + row * 16));
    EXPECT_FALSE(reader->cursorDataForIdentifier(9));
    EXPECT_THROW(CursorReader::create(file("absent.dat")), std::runtime_error);
}

TEST_F(CursorStreams, OpacityIsStoredOnChangeOnly)
{
    // The first element names the pair type, from which the braced ones after it take theirs. The
    // values at 0.1 and 0.3 repeat the one before and must leave no entry.
    for (const auto& [time, opacity] : {std::pair{0.0, 1.0}, {0.1, 1.0}, {0.2, 0.0}, {0.3, 0.0}, {0.4, 1.0}})
        writer->writeCursorOpacity(time, opacity);
    writer->stop();
    EXPECT_EQ(entries<double>(opacityPath()),
              (std::vector<std::pair<double, double>>{{0.0, 1.0}, {0.2, 0.0}, {0.4, 1.0}}));
}

TEST_F(CursorStreams, ImagesThatAreNotRGBAAreNotDecoded)
{
    const std::string grayPath = file("gray.png");
    // Needs the ffmpeg command on the path; it makes a valid PNG with a single gray channel.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=gray:s=4x4 -frames:v 1 -pix_fmt gray '" +
                           grayPath + "'").c_str()), 0);
    std::ifstream grayFile(grayPath, std::ios::binary);
    std::vector<uint8_t> gray((std::istreambuf_iterator<char>(grayFile)), {});
    EXPECT_FALSE(PngDecoder::decode(std::make_shared<PngData>(gray)));

    const auto png = PngEncoder::encode(4, 3, 20, cursorPixels(0).data());
    ASSERT_TRUE(png);
    // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes also damages the chunk before it.
    std::vector<uint8_t> cut(png->bytes().begin(), png->bytes().end() - 20);
    EXPECT_FALSE(PngDecoder::decode(std::make_shared<PngData>(cut)));

    // The entries are written directly, because CursorWriter accepts pixels rather than finished
    // image bytes and so could not store the gray one.
    QVXMetaData::MetaDataWriter<QVXMetaData::CursorImage> stream;
    stream.create(file("mixed.dat"));
    stream.writeHeader(QVXMetaData::s_cursorImageUUID, 1);
    stream.write(0, QVXMetaData::CursorImage(1, 0, 0, gray), false);
    stream.write(0, QVXMetaData::CursorImage(2, 0, 0, png->bytes()), false);
    stream.close();
    const auto reader = CursorReader::create(file("mixed.dat"));
    EXPECT_FALSE(reader->cursorDataForIdentifier(1));
    // An image that fails to decode must not keep the reader from the entries after it.
    EXPECT_TRUE(reader->cursorDataForIdentifier(2));
}
