/*
 * Checks the way from encoder output to a playable file, first on byte arrays, then on files
 * written to a scratch folder and read back through MediaProbe once the writer has closed them.
 * The elementary stream test puts in an encoder that does nothing and calls the track's handler
 * methods itself, so it controls both the pieces and their times. The last test goes through the
 * public Writer and lets the gaps between time stamps decide the durations. Durations are expected
 * in units of the track's scale, where one frame period is 1000.
 */
#include "H264Encoder.h"
#include "H264Track.h"
#include "H264TrackImpl.h"
#include "MP4FrameData.h"
#include "NALUnit.h"
#include "Writer.h"
#include "WriterImpl.h"

#include "MediaProbe.h"
#include "ScratchFolder.h"
#include "testing/EncodedMedia.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PLOX {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;

// Keeps the packets' order, so a test can compare the values with a list that has one entry per
// sample.
std::vector<std::string> packetField(const std::string& path, const char* field)
{
    std::vector<std::string> values;
    for (const auto& packet : MediaProbe::packets(path, 0))
        values.push_back(packet.at(field));
    return values;
}

TEST(NALUnit, SplitsAnnexBDataAtStartCodesWithoutTheirPadding)
{
    const Bytes data = {0xFF, 0x00,                                  // before the first start code: no unit
                        0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00,    // SPS, two padding zeros
                        0x00, 0x00, 0x00, 0x01, 0x68, 0xCE,          // PPS behind a 4-byte start code
                        0x00, 0x00, 0x01, 0x74, 0x81, 0x02, 0x03, 0x04, // type 20: 3 more header bytes
                        0x00, 0x00, 0x01, 0x65, 0x88, 0x00, 0x10};   // IDR slice, inner zero kept
    const auto units = NALUnit::split(data.data(), static_cast<std::uint32_t>(data.size()));
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].type(), 7);
    EXPECT_EQ(units[0].header(), (Bytes{0x67}));
    // The padding and the leading zero of the next 4-byte start code both follow 0x42, and neither
    // may end up in the payload.
    EXPECT_EQ(units[0].payload(), (Bytes{0x42}));
    EXPECT_EQ(units[1].bytes(), (Bytes{0x68, 0xCE}));
    EXPECT_EQ(units[2].type(), 20);
    EXPECT_EQ(units[2].header(), (Bytes{0x74, 0x81, 0x02, 0x03}));
    EXPECT_EQ(units[2].payload(), (Bytes{0x04}));
    EXPECT_EQ(units[3].payload(), (Bytes{0x88, 0x00, 0x10}));

    // The low five bits of the header are the type, so 0x41 and 0x61 both give type 1 although
    // their upper bits differ. 0x65 gives type 5, the IDR slice.
    const std::pair<std::uint8_t, bool> slices[] = {{0x41, true}, {0x65, true}, {0x06, false}, {0x67, false},
                                                    {0x6A, false}, {0x61, true}};
    for (const auto& [header, isSlice] : slices)
        EXPECT_EQ(NALUnit(&header, &header + 1).isSlice(), isSlice) << int(header);
    const Bytes codes = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    EXPECT_TRUE(NALUnit::isStartCode(&codes[0]));
    // From the second byte the data reads 00 01 00, one zero short of a start code.
    EXPECT_FALSE(NALUnit::isStartCode(&codes[1]));
    // Two bytes cannot hold a start code, so split must return nothing and not read past the given
    // length.
    EXPECT_TRUE(NALUnit::split(codes.data(), 2).empty());
}

TEST(MP4FrameData, PutsEachUnitBehindItsBigEndianLengthAndKeepsSyncOnceSeen)
{
    const Bytes sei = {0x06, 0x05, 0x01};
    const Bytes slice = {0x65, 0xAA, 0xBB, 0xCC};
    MP4FrameData frame;
    frame.appendNALUnit(NALUnit(sei.data(), sei.data() + sei.size()));
    frame.appendSlice(NALUnit(slice.data(), slice.data() + slice.size()), true);
    // Deliberately not sync: a later slice must not take back what the first one set.
    frame.appendSlice(NALUnit(slice.data(), slice.data() + slice.size()), false);
    EXPECT_EQ(frame.bytes(), (Bytes{0x00, 0x00, 0x00, 0x03, 0x06, 0x05, 0x01,              //
                                    0x00, 0x00, 0x00, 0x04, 0x65, 0xAA, 0xBB, 0xCC,        //
                                    0x00, 0x00, 0x00, 0x04, 0x65, 0xAA, 0xBB, 0xCC}));
    // Three units went in, but the SEI came through appendNALUnit and does not count. The track
    // relies on this when it compares the count with the encoder's slices per frame.
    EXPECT_EQ(frame.sliceCount(), 2u);
    EXPECT_TRUE(frame.isSync());
    frame.clear();
    EXPECT_TRUE(frame.empty());
    EXPECT_FALSE(frame.isSync());
}

// An encoder that hands over its stream as Annex B pieces, one slice a frame.
class OneSliceEncoder : public H264Encoder {
public:
    // With one slice per frame, the track writes a sample as soon as a slice arrives.
    int slicesPerFrame() const override { return 1; }
    bool isInterlaced() const override { return false; }
    // Does nothing, because the test hands the stream to the track directly.
    void encodeFrame(const std::uint8_t*, std::int64_t, std::int64_t, std::uint32_t, int) override {}
    void finalize() override {}
};

class ElementaryStreamTrack : public H264TrackImpl {
public:
    using H264TrackImpl::H264TrackImpl;

protected:
    // The override takes effect because init makes the call; from the base class constructor it
    // would not be reached.
    std::unique_ptr<H264Encoder> createEncoder(const H264EncoderSettings&) override
    {
        return std::make_unique<OneSliceEncoder>();
    }
};

void appendUnit(Bytes& annexB, const std::uint8_t* unit, std::size_t size)
{
    annexB.insert(annexB.end(), {0x00, 0x00, 0x00, 0x01});
    annexB.insert(annexB.end(), unit, unit + size);
}

// The MP4 form of a packet (4-byte lengths) turned back into Annex B, with
// the parameter sets and an SEI in front, as such an encoder delivers it.
Bytes annexBOf(const EncodedVideo& video, const EncodedPacket& packet)
{
    Bytes annexB;
    // The sets are repeated before every packet. The track passes them to addSPS and addPPS, so
    // they do not become part of the sample.
    appendUnit(annexB, video.sequenceParameterSet.data(), video.sequenceParameterSet.size());
    appendUnit(annexB, video.pictureParameterSet.data(), video.pictureParameterSet.size());
    // Type 6, so the track keeps it in the sample ahead of the slice.
    const Bytes sei = {0x06, 0x05, 0x01, 0x00, 0x80};
    appendUnit(annexB, sei.data(), sei.size());
    for (std::size_t at = 0; at + 4 <= packet.bytes.size();) {
        // The length is big-endian and excludes its own four bytes: 00 00 01 2C means 300, and the
        // next unit starts 304 bytes further on.
        const std::size_t length = std::size_t{packet.bytes[at]} << 24 | std::size_t{packet.bytes[at + 1]} << 16 |
                                   std::size_t{packet.bytes[at + 2]} << 8 | packet.bytes[at + 3];
        appendUnit(annexB, &packet.bytes[at + 4], length);
        at += 4 + length;
    }
    return annexB;
}

TEST(H264Track, ElementaryStreamAccessUnitsBecomeOneSampleEachThatFFmpegPlays)
{
    const EncodedVideo video = EncodedMedia::h264(20, 160, 120, false);
    ScratchFolder scratch;
    const auto path = scratch.file("elementary.plox");
    {
        WriterImpl writer(path, CreatorAttributes("Vorlesk", "1"));
        // Built by hand because the writer's createH264Track would not make this subclass.
        auto track = std::make_shared<ElementaryStreamTrack>(writer, TrackTagScreen, writer.backupWriter());
        // Comes before addTrack, so the track already has its id in the file when the writer
        // receives it.
        track->init(160, 120, 15, -1, false);
        writer.addTrack(track);
        // 1800000 ticks, which at a time scale of 15000 become 1800000 * 15000 / 27000000 = 1000
        // units.
        constexpr std::int64_t kFrameTicks = 27000000 / 15;
        for (std::size_t index = 0; index < video.packets.size(); ++index) {
            const Bytes annexB = annexBOf(video, video.packets[index]);
            const auto start = static_cast<std::int64_t>(index) * kFrameTicks;
            // The span has to come first: the slice in the data completes the access unit at once,
            // and its duration is taken from the span stored here. The handler ignores the times
            // passed with the data.
            track->handleH264ElementaryStreamTimeStamp(start, start + kFrameTicks);
            track->handleH264ElementaryStreamData(annexB.data(), static_cast<std::uint32_t>(annexB.size()), start,
                                                  start + kFrameTicks, video.packets[index].sync);
        }
        writer.close();
    }
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    EXPECT_EQ(packetField(path, "duration"), std::vector<std::string>(20, "1000"));
    const auto flags = packetField(path, "flags");
    for (std::size_t index = 0; index < flags.size(); ++index)
        EXPECT_EQ(flags[index].front() == 'K', video.packets[index].sync) << "sample " << index;
}

// Frames and samples that carry a time: each lasts until the next one's time,
// and the last one held is not lost at the close.
TEST(H264Track, TimeStampedFramesAndSamplesLastUntilTheNext)
{
    ScratchFolder scratch;
    const auto framesPath = scratch.file("frames.plox");
    {
        auto writer = Writer::create(framesPath, CreatorAttributes("Vorlesk", "1"));
        auto track = writer->createH264Track(64, 48, 15, TrackTagScreen, -1, false);
        // Frame periods. The gaps are 1, 3 and 1, and the last frame gets one period when the
        // track is finalized.
        const std::uint32_t times[] = {0, 1, 4, 5};
        for (const std::uint32_t time : times) {
            // Gone at the end of each pass, while the track encodes the frame only on the next
            // call, so this also depends on the track copying the pixels.
            const Bytes frame(64 * 48 * 4, static_cast<std::uint8_t>(time * 50));
            // A row size of -1 stands for width * 4, here 256 bytes.
            track->encodeFrameWithOffset(frame.data(), time, kPixelFormatBGRA, -1);
        }
        writer->close();
    }
    EXPECT_EQ(MediaProbe::decodeErrors(framesPath), "");
    EXPECT_EQ(packetField(framesPath, "duration"), (std::vector<std::string>{"1000", "3000", "1000", "1000"}));

    const EncodedVideo video = EncodedMedia::h264(4, 160, 120, false);
    const auto samplesPath = scratch.file("samples.plox");
    {
        auto writer = Writer::create(samplesPath, CreatorAttributes("Vorlesk", "1"));
        auto track = writer->createH264Track(160, 120, 15, TrackTagScreen, -1, false);
        // No encoder supplies the parameter sets for ready-made samples, so the caller adds them.
        track->addSPS(video.sequenceParameterSet.data(), static_cast<std::uint32_t>(video.sequenceParameterSet.size()));
        track->addPPS(video.pictureParameterSet.data(), static_cast<std::uint32_t>(video.pictureParameterSet.size()));
        // Units of the track's scale this time, not frame periods: 1000 is one frame at 15 fps.
        const std::uint32_t times[] = {0, 1000, 3000, 4000};
        for (std::size_t index = 0; index < video.packets.size(); ++index) {
            const auto& packet = video.packets[index];
            track->addCompressedSampleWithOffset(packet.bytes.data(), static_cast<std::uint32_t>(packet.bytes.size()),
                                                 times[index], 0, packet.sync);
        }
        writer->close();
    }
    EXPECT_EQ(MediaProbe::decodeErrors(samplesPath), "");
    // The gaps are 1000, 2000 and 1000. The last sample has no successor and gets a single unit,
    // unlike the last raw frame above, which gets a whole period.
    EXPECT_EQ(packetField(samplesPath, "duration"), (std::vector<std::string>{"1000", "2000", "1000", "1"}));
}

} // namespace
} // namespace PLOX
