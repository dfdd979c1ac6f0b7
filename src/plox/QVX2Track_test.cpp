/*
 * Writes movies through Writer and inspects them from outside, with media probes, a dump of the
 * backup index and a separate decoder. The raw track tests cover held samples, crash records and
 * an empty track. The compressing track tests cover picture quality and a refused size. Files are
 * read after close(), except in the crash test, which reads the index of a movie that was never
 * closed.
 */
#include "BackupRecords.h"
#include "FenwaH263.h"
#include "QVX2Track.h"
#include "RawQVX2Track.h"
#include "Writer.h"

#include "BackupIndexDump.h"
#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace PLOX {
namespace {

using ploxtesting::BackupIndexDump;
using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;

TEST(QVX2Track, RawTrackWritesItsEntryRecordAndHeldSamples)
{
    ScratchFolder scratch;
    const auto path = scratch.file("raw.plox");
    auto writer = Writer::create(path, CreatorAttributes("Halvorn", "1.0"));
    auto track = writer->createRawQVX2Track(1280, 720, 600, TrackTagScreen);
    const std::uint8_t sample[] = {0x00};
    // The first sample lasts until the second one's timestamp, 25 - 10 = 15 ticks. The second has
    // no successor, so closing the writer must flush it, with a duration of 1.
    track->addCompressedSampleWithOffset(sample, 1, 10, 0, true);
    track->addCompressedSampleWithOffset(sample, 1, 25, 0, true);
    writer->close();

    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_tag_string"), "qvx2");
    EXPECT_EQ(streams[0].at("width"), "1280");
    EXPECT_EQ(streams[0].at("height"), "720");
    const auto packets = MediaProbe::packets(path, 0);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].at("duration"), "15");
    EXPECT_EQ(packets[1].at("duration"), "1");
}

// Two seconds of samples, so that a chunk reaches the file and its index.
std::shared_ptr<void> recordRawTrack(const std::string& path)
{
    auto writer = Writer::create(path, CreatorAttributes("Halvorn", "1.0"));
    auto track = writer->createRawQVX2Track(1280, 720, 600, TrackTagScreen);
    const std::uint8_t sample[] = {0x00};
    // 4 samples of 300 ticks at 600 ticks a second make 1200 / 600 = 2 seconds.
    for (int i = 0; i < 4; ++i)
        track->addCompressedSample(sample, 1, 300, 0, true);
    // Handed back without close(), so the movie isn't finished when this function returns.
    return writer;
}

TEST(QVX2Track, RawTrackIsRecordedInTheBackupIndex)
{
    ScratchFolder scratch;
    const auto path = scratch.file("crashed.plox");
    ploxtesting::runThenCrash(recordRawTrack, path);
    const auto dump = BackupIndexDump::read(path + ".bif");
    ASSERT_GE(dump.records.size(), 2u);
    const auto& track = dump.records[1];
    // Tags and codecs are stored as little-endian numbers, so their letters read back reversed:
    // "qvx2" appears as "2xvq". The offsets checked here are those the recoverer reads.
    ASSERT_EQ(track.text4(0), "divH");
    EXPECT_EQ(track.text4(8), "2xvq");
    EXPECT_EQ(track.u32(16), 1280u);
    EXPECT_EQ(track.u32(20), 720u);
    EXPECT_EQ(track.f64(24), 600.0);
    // Samples must carry the id from the track's own record, since the recoverer matches them by
    // it.
    EXPECT_FALSE(dump.withTag(BackupRecords::kSampleTag, track.trackId).empty());
}

TEST(QVX2Track, RawTrackWithoutHeldSamplesWritesNone)
{
    ScratchFolder scratch;
    const auto path = scratch.file("empty.plox");
    auto writer = Writer::create(path, CreatorAttributes("Halvorn", "1.0"));
    writer->createRawQVX2Track(64, 32, 15, TrackTagScreen);
    writer->close();
    EXPECT_TRUE(MediaProbe::packets(path, 0).empty());
}

// Frames compressed by the track come back from the file, every one a key
// frame that decodes on its own.
TEST(QVX2Track, FramesRoundTripThroughTheFile)
{
    constexpr int kWidth = 72, kHeight = 40;
    ScratchFolder scratch;
    const auto path = scratch.file("screen.plox");
    std::vector<std::vector<std::uint8_t>> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<std::uint8_t> frame(kWidth * kHeight * 4);
        // Values stay between 40 and 209. The step 3 + f makes the frames differ, and each row of
        // 288 bytes shifts the pattern by 11.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = std::uint8_t(40 + (i * (3 + f) + i / (kWidth * 4) * 11) % 170);
        frames.push_back(frame);
    }
    {
        auto writer = Writer::create(path, CreatorAttributes("Halvorn", "1.0"));
        auto track = writer->createQVX2Track(kWidth, kHeight, 15, TrackTagScreen);
        // The track ignores the last two arguments, so 0 and -1 do no harm.
        for (const auto& frame : frames)
            track->encodeFrame(frame.data(), 1, 0, -1);
        writer->close();
    }
    const auto packets = MediaProbe::packets(path, 0);
    ASSERT_EQ(packets.size(), frames.size());
    // The stream copy puts the packets end to end with nothing between them, so the probed sizes
    // are enough to find each frame.
    const std::string data = ploxtesting::runCommand("ffmpeg -v error -i '" + path + "' -map 0:v:0 -c copy -f data -");
    std::size_t at = 0;
    // Set up with the same arguments as the track's own codec.
    FenwaH263 decoder(2, 8, true);
    decoder.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(packets[f].at("flags").substr(0, 1), "K");
        const std::size_t size = std::stoul(packets[f].at("size"));
        // Keeps the decoder from reading past the extracted data if the sizes don't add up.
        ASSERT_LE(at + size, data.size());
        std::vector<std::uint8_t> picture(frames[f].size());
        ASSERT_EQ(decoder.tryDecompressFrame(reinterpret_cast<const std::uint8_t*>(data.data()) + at, size,
                                             picture.data(), picture.size()),
                  0);
        at += size;
        double squared = 0;
        // Skips the fourth byte of each BGRA pixel, so alpha isn't compared.
        for (std::size_t i = 0; i < picture.size(); ++i)
            if (i % 4 != 3)
                squared += std::pow(double(picture[i]) - frames[f][i], 2);
        // The sum covers three bytes in four but is divided by all of them, so the limit of 4.0
        // allows a mean squared error of about 5.33 per colour byte.
        EXPECT_LT(squared / double(picture.size()), 4.0) << "frame " << f;
    }
}

TEST(QVX2Track, SizeTheCodecRefusesIsAnErrorAndAddsNoTrack)
{
    ScratchFolder scratch;
    const auto path = scratch.file("screen.plox");
    auto writer = Writer::create(path, CreatorAttributes("Halvorn", "1.0"));
    try {
        // 40000 * 40000 * 4 is 6.4 billion bytes, above the 32-bit maximum of 4294967295.
        writer->createQVX2Track(40000, 40000, 15, TrackTagScreen);
        FAIL() << "a frame buffer beyond 32 bits was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "QVX2 codec init failed");
    }
    // The same writer must still work after the refusal.
    auto track = writer->createQVX2Track(16, 16, 15, TrackTagScreen);
    const std::vector<std::uint8_t> frame(16 * 16 * 4, 128);
    track->encodeFrame(frame.data(), 1, 0, -1);
    writer->close();
    // A track left behind by the refused size would come first and hold no packets, so finding one
    // packet in stream 0 shows that none was added.
    EXPECT_EQ(MediaProbe::packets(path, 0).size(), 1u);
}

} // namespace
} // namespace PLOX
