/*
 * Generates small movies with the ffmpeg command line and checks what MovieReader reports and
 * decodes from them. The fixture gives each test a scratch folder and removes it afterwards; make
 * runs ffmpeg there and returns the new file's path. The expected numbers follow from the
 * generated content: 15 frames a second for 3 s make 45 frames of about 66667 microseconds each.
 * Later tests cover scaling into a padded buffer, input that must be refused and a file cut short.
 * The tests need an ffmpeg with libx264 on the path.
 */
#include "MovieReader.h"

#include "ImageScaler.h"
#include "MediaError.h"
#include "MediaFileReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace media {
namespace {

namespace fs = std::filesystem;

// Movies made by ffmpeg itself, so the reader is judged on files it did not write.
class MovieReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders.
        m_folder = fs::temp_directory_path() / ("movie-reader-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string path = (m_folder / name).string();
        const std::string command = "ffmpeg -v error -y " + arguments + " '" + path + "'";
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and so cannot
        // stand in a function that returns a string. A failed ffmpeg run is reported with its
        // command, and the test goes on.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // Red 320x240 at 15 frames a second for 3 s, a key frame each second,
    // with a 44.1 kHz stereo AAC tone.
    std::string redMovieWithSound()
    {
        // The counter gives each movie its own name within a test. Without B-frames (-bf 0) the
        // frames are stored in the order they are shown.
        return make("red" + std::to_string(m_count++) + ".mov",
                    "-f lavfi -i color=c=red:s=320x240:r=15:d=3 -f lavfi -i sine=f=660:r=44100:d=3 -ac 2 "
                    "-c:v libx264 -g 15 -bf 0 -pix_fmt yuv420p -c:a aac -shortest");
    }

    fs::path m_folder;
    int m_count = 0;
};

TEST_F(MovieReaderTest, ReadsTracksSizesDurationsAndRotation)
{
    struct Case {
        std::string rotateTag;
        double rotation;
        std::array<double, 6> transform;
    };
    const Case cases[] = {
        { "", 0, { 1, 0, 0, 1, 0, 0 } },
        { "90", 90, { 0, -1, 1, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        std::string path = redMovieWithSound();
        // ffmpeg writes the display matrix of a tag only when it copies.
        if (!c.rotateTag.empty())
            path = make("turned.mov", "-i '" + path + "' -c copy -metadata:s:v:0 rotate=" + c.rotateTag);
        MovieReader reader(path);
        ASSERT_EQ(reader.tracks().size(), 2u);
        const MovieTrack* video = reader.firstTrack(AVMEDIA_TYPE_VIDEO);
        const MovieTrack* audio = reader.firstTrack(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 240);
        // The tolerance of 70000 microseconds is just over one frame, as the streams need not end
        // at exactly 3 s.
        EXPECT_NEAR(video->duration, 3000000, 70000);
        EXPECT_EQ(audio->sampleRate, 44100);
        EXPECT_EQ(audio->channels, 2);
        EXPECT_NEAR(reader.duration(), 3000000, 70000);
        EXPECT_DOUBLE_EQ(video->rotation, c.rotation) << c.rotateTag;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(video->transform[i], c.transform[i]) << c.rotateTag << " value " << i;
    }
}

TEST_F(MovieReaderTest, SeekGivesTheFrameShownAtTheTimeAndDecodesOn)
{
    MovieReader reader(redMovieWithSound());
    reader.selectTrack(reader.firstTrack(AVMEDIA_TYPE_VIDEO)->index);
    struct Case {
        int64_t time;
        int64_t firstFrame;
    };
    // Frame 22 starts at 1.4667 s and is shown at 1.5 s; key frames at 0, 1 and 2 s.
    const Case cases[] = { { 1500000, 1466667 }, { 2000000, 2000000 }, { 0, 0 }, { 2990000, 2933333 } };
    for (const Case& c : cases) {
        reader.seek(c.time);
        const AVFrame* frame = reader.nextFrame();
        ASSERT_NE(frame, nullptr) << c.time;
        EXPECT_NEAR(reader.frameTime(frame), c.firstFrame, 1000) << c.time;
        int64_t previous = reader.frameTime(frame);
        int frames = 1;
        // Reading on to the end also leaves the decoder drained, so the next case proves that seek
        // makes it usable again.
        while ((frame = reader.nextFrame())) {
            EXPECT_NEAR(reader.frameTime(frame) - previous, 66667, 1000);
            previous = reader.frameTime(frame);
            ++frames;
        }
        // The sum turns the first frame's time into its rounded index: 1466667 * 15 + 500000 is
        // 22500005, which gives 22, so 23 of the 45 frames remain. For 2933333 the index is 44 and
        // one frame is left.
        EXPECT_EQ(frames, 45 - (c.firstFrame * 15 + 500000) / 1000000) << c.time;
    }
}

TEST_F(MovieReaderTest, AudioAfterASeekStartsInTheFrameHoldingTheTime)
{
    MovieReader reader(redMovieWithSound());
    reader.selectTrack(reader.firstTrack(AVMEDIA_TYPE_AUDIO)->index);
    reader.seek(1000000);
    const AVFrame* frame = reader.nextFrame();
    ASSERT_NE(frame, nullptr);
    // Together the two checks say that the time sought lies inside the returned frame: it starts
    // at or before 1 s and ends after it.
    EXPECT_LE(reader.frameTime(frame), 1000000);
    EXPECT_GT(reader.frameEnd(frame), 1000000);
    EXPECT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
}

TEST_F(MovieReaderTest, FrameZeroScaledIntoBgraInOnePassWithoutTouchingItsNeighbours)
{
    MovieReader reader(redMovieWithSound());
    const AVFrame* frame = reader.firstVideoFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reader.frameTime(frame), 0);
    EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    // Widths of every remainder libswscale's vectors leave, and padding after each row.
    ImageScaler scaler;
    for (const uint32_t width : { 37u, 562u, 576u, 1000u }) {
        constexpr uint32_t kHeight = 18;
        // 64 spare bytes a row: a width of 37 takes 148 bytes of pixels and 212 with the padding.
        // The fill value 7 makes any write outside the picture show up.
        const uint32_t rowBytes = width * 4 + 64;
        std::vector<uint8_t> pixels(rowBytes * kHeight + 64, 7);
        scaler.scale(frame, { pixels.data(), width, kHeight, rowBytes }, AV_PIX_FMT_BGRA);
        for (uint32_t y = 0; y < kHeight; y += 5) {
            // The middle pixel of the row. In BGRA order red is 0, 0, 255; the margin of 4 allows
            // for rounding on the way through YUV.
            const uint8_t* pixel = pixels.data() + y * rowBytes + width / 2 * 4;
            EXPECT_NEAR(pixel[0], 0, 4);
            EXPECT_NEAR(pixel[1], 0, 4);
            EXPECT_NEAR(pixel[2], 255, 4);
        }
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t padding = width * 4; padding < rowBytes; ++padding)
                ASSERT_EQ(pixels[y * rowBytes + padding], 7) << width << " wide: row " << y << " byte " << padding;
    }
    std::vector<uint8_t> pixels(64 * 64);
    // The target is described by one pointer and one row size, and the three-plane YUV420P must be
    // refused with an exception.
    EXPECT_THROW(scaler.scale(frame, { pixels.data(), 8, 8, 64 }, AV_PIX_FMT_YUV420P), MediaError);
}

TEST_F(MovieReaderTest, WhatIsNoMovieIsAnErrorAndASoundFileHasNoFrameZero)
{
    const fs::path text = m_folder / "notes.mov";
    std::ofstream(text) << "not a movie at all";
    EXPECT_THROW(MovieReader(text.string()), MediaError);
    EXPECT_THROW(MovieReader((m_folder / "missing.mov").string()), MediaError);

    // A valid file with sound alone is no error in itself: asking for its video gives null, while
    // choosing a track index it does not have throws.
    MovieReader sound(make("tone.m4a", "-f lavfi -i sine=f=440:d=1 -c:a aac"));
    EXPECT_EQ(sound.firstTrack(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(sound.firstVideoFrame(), nullptr);
    EXPECT_THROW(sound.selectTrack(5), MediaError);
}

// A file that names other files (a concat list, a playlist) or an address
// would make the readers open what nobody chose: both read only local files
// of single-file media formats.
TEST_F(MovieReaderTest, AFileThatNamesOtherFilesOrAnAddressIsNoMovie)
{
    const std::string movie = redMovieWithSound();
    const std::string name = fs::path(movie).filename().string();
    const auto write = [&](const std::string& file, const std::string& text) {
        std::ofstream((m_folder / file).string()) << text;
        return (m_folder / file).string();
    };
    // The first two are text lists under a movie's file name, so the extension must not be what
    // decides. The last two are no plain paths but ask FFmpeg for its subfile and concat
    // protocols. Each leads to a real movie, so a reader that followed it would find frames and
    // the test would fail.
    const std::string crafted[] = {
        write("list.mov", "ffconcat version 1.0\nfile '" + name + "'\n"),
        write("playlist.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + name + "\n#EXT-X-ENDLIST\n"),
        "subfile,,start,0,end,0,,:" + movie,
        "concat:" + movie,
    };
    for (const std::string& path : crafted) {
        EXPECT_THROW(MovieReader{path}, MediaError) << path;
        EXPECT_THROW(MediaFileReader::videoFrames(path, AV_PIX_FMT_BGRA, 32, 24, 1), MediaError) << path;
    }
    // The same movie opened directly must still work, which shows that the refusals above come
    // from how it was named and not from the movie.
    EXPECT_EQ(MovieReader(movie).firstTrack(AVMEDIA_TYPE_VIDEO)->width, 320) << "a movie itself is read";
    EXPECT_EQ(MediaFileReader::videoFrames(movie, AV_PIX_FMT_BGRA, 32, 24, 1).size(), 1u);
}

TEST_F(MovieReaderTest, ACutMovieReadsWhatItHoldsWithoutCrashing)
{
    // With faststart the index stands at the front of the file, so cutting the end loses picture
    // data but leaves the tracks readable.
    const std::string whole = make("whole.mp4", "-f lavfi -i testsrc=s=320x240:r=15:d=3 -c:v libx264 -g 15 "
                                                "-movflags +faststart -pix_fmt yuv420p");
    const auto size = fs::file_size(whole);
    // Two thirds of the bytes are kept, so the index still lists samples that lie beyond the end
    // of the file.
    fs::resize_file(whole, size * 2 / 3);
    MovieReader reader(whole);
    reader.selectTrack(reader.firstTrack(AVMEDIA_TYPE_VIDEO)->index);
    int frames = 0;
    while (reader.nextFrame())
        ++frames;
    // Some frames must come out, but fewer than the 45 that 3 s at 15 frames a second would give;
    // the loop ending at all shows that the missing data is taken as the end.
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 45);
}

} // namespace
} // namespace media
