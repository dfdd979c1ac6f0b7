/*
 * Records a short movie in a process that dies before finishing it, then checks what the backup
 * index beside it (the path plus ".bif") still holds. Each test hands a recording function to
 * runThenCrash, reads the index into a dump and finds records by position, by tag and by track id.
 * Positions follow the order of creation in openRecording: header, video track, audio track. The
 * first test also holds the sample records against the bytes of the data file, so index and data
 * must agree.
 */
#include "AACEncoder.h"
#include "AACTrack.h"
#include "BackupRecords.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include "BackupIndexDump.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace PLOX {
namespace {

using namespace BackupRecords;
using ploxtesting::BackupIndexDump;

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 240;

struct Recording {
    std::shared_ptr<Writer> writer;
    std::shared_ptr<H264Track> video;
    std::shared_ptr<AACTrack> audio;
};

// The video track is made before the audio track, and the tests rely on it: they take records[1]
// as video and records[2] as audio. The rates, sizes and creator name used here come back as
// expected values in the first test.
Recording openRecording(const std::string& path)
{
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "7.8"));
    auto video = writer->createH264Track(kWidth, kHeight, 15, TrackTagScreen, -1, false);
    const auto format = AudioFormat::create16BitSignedInterleaved(44100, 1);
    // These settings repeat the format above (44100 Hz, mono, 16 bits), so a change to one needs
    // the same change to the other.
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 16;
    settings.numChannels = 1;
    settings.sampleRate = 44100;
    auto audio = writer->createAACTrack(format, TrackTagSystemAudio, AACEncoder::create(format, settings));
    return {writer, video, audio};
}

// Two seconds of audio but only five frames of video: the audio track has
// closed chunks, the video track none. Then the process dies.
std::shared_ptr<void> recordUnevenly(const std::string& path)
{
    const auto recording = openRecording(path);
    std::vector<std::uint8_t> frame(kWidth * kHeight * 4);
    // 441 samples are 10 ms at 44100 Hz, so 200 ticks make the two seconds, and each block is 441
    // * 2 = 882 bytes.
    std::vector<std::int16_t> block(441);
    for (int tick = 0; tick < 200; ++tick) {
        // True for ticks 0, 7, 14, 21 and 28. Five frames at 15 per second cover a third of a
        // second of track time, too little to close a chunk.
        if (tick % 7 == 0 && tick < 35) {
            std::fill(frame.begin(), frame.end(), static_cast<std::uint8_t>(tick));
            recording.video->encodeFrame(frame.data(), 1, kPixelFormatBGRA, -1);
        }
        // A sawtooth of 200 samples, from 0 to 19900, that runs on across blocks because the tick
        // is counted in: tick 1 starts at 441 % 200 = 41, so at 4100.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::int16_t>((tick * 441 + i) % 200 * 100);
        recording.audio->writeData(reinterpret_cast<const std::uint8_t*>(block.data()), 882);
    }
    // Handing the writer back keeps it alive after the local recording is gone, so its destructor
    // does not run on return.
    return recording.writer;
}

// 2.7 seconds of both: each track has closed chunks and an open one.
std::shared_ptr<void> recordSteadily(const std::string& path)
{
    const auto recording = openRecording(path);
    std::vector<std::uint8_t> frame(kWidth * kHeight * 4);
    // 2940 samples are one video frame's worth of audio, 44100 / 15, at two bytes each, so both
    // tracks advance in step.
    const std::vector<std::uint8_t> silence(2940 * 2, 0);
    for (int i = 0; i < 40; ++i) {
        // A horizontal gradient that moves on by 5 each frame, so successive frames differ. The
        // cast wraps at 256: column 300 in frame 2 gives 310, stored as 54.
        for (std::size_t p = 0; p < frame.size(); ++p)
            frame[p] = static_cast<std::uint8_t>(p / 4 % kWidth + i * 5);
        recording.video->encodeFrame(frame.data(), 1, kPixelFormatBGRA, -1);
        recording.audio->writeData(silence.data(), static_cast<int>(silence.size()));
    }
    return recording.writer;
}

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened yields no
    // bytes, and then any sample of non-zero size fails the range check.
    return {std::istreambuf_iterator<char>(stream), {}};
}

// The sample records of one track describe distinct samples, in file order,
// each lying wholly in the data file.
void expectSamplesInDataFile(const std::vector<BackupIndexDump::Record>& samples,
                             const std::vector<unsigned char>& data)
{
    // Gaps between samples are allowed, since the other track's data may lie there, but overlaps
    // are not: after a sample at 100 of size 50 the next must start at 150 or later.
    std::uint64_t previousEnd = 0;
    for (const auto& sample : samples) {
        const std::uint64_t offset = sample.u64(8);
        const std::uint64_t size = sample.u64(16);
        EXPECT_GE(offset, previousEnd) << "samples out of order or repeated";
        EXPECT_LE(offset + size, data.size()) << "a recorded sample is not in the data file";
        previousEnd = offset + size;
    }
}

// An H.264 sample is a run of length-prefixed NAL units filling it exactly.
void expectWholeAccessUnits(const std::vector<BackupIndexDump::Record>& samples,
                            const std::vector<unsigned char>& data)
{
    for (const auto& sample : samples) {
        std::uint64_t at = sample.u64(8);
        const std::uint64_t end = at + sample.u64(16);
        // Each step skips a 4-byte big-endian length and the unit it counts: a 10-byte sample with
        // one 6-byte unit ends at 4 + 6. A length that is too large carries the position past the
        // end and fails the comparison below. Testing the end against the file size first keeps
        // the reads inside the data.
        while (at + 4 <= end && end <= data.size())
            at += 4 + (std::uint64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]);
        EXPECT_EQ(at, end) << "NAL lengths do not fill the sample at " << sample.u64(8);
    }
}

TEST(BackupWriter, CrashLeavesAnIndexOfEveryClosedChunk)
{
    ploxtesting::ScratchFolder scratch;
    const auto path = scratch.file("crashed.plox");
    ploxtesting::runThenCrash(recordSteadily, path);
    const auto dump = BackupIndexDump::read(path + ".bif");
    const auto data = fileBytes(path);
    // The checks below index the first three records, so the test has to stop here if there are
    // fewer.
    ASSERT_GE(dump.records.size(), 3u);
    EXPECT_EQ(dump.trailingBytes, 0u) << "the index was flushed inside a record";

    const auto& header = dump.records[0];
    ASSERT_EQ(header.text4(0), "xlpH");
    EXPECT_EQ(header.u64(8), 1u);
    // The creator's name is zero-terminated within its field, so building a string from the
    // pointer stops at its end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header.bytes[16])), "Vorlesk");

    const auto& videoTrack = dump.records[1];
    ASSERT_EQ(videoTrack.text4(0), "divH");
    EXPECT_EQ(videoTrack.text4(8), "462h");
    EXPECT_EQ(videoTrack.u32(12), 100u);
    EXPECT_EQ(videoTrack.u32(16), kWidth);
    EXPECT_EQ(videoTrack.u32(20), kHeight);
    EXPECT_EQ(videoTrack.f64(24), 15.0);

    const auto& audioTrack = dump.records[2];
    ASSERT_EQ(audioTrack.text4(0), "caaH");
    EXPECT_EQ(audioTrack.text4(8), " caa");
    EXPECT_EQ(audioTrack.u32(12), 102u);
    EXPECT_EQ(audioTrack.i32(16), 44100);
    EXPECT_EQ(audioTrack.i32(20), 1);
    EXPECT_EQ(audioTrack.i32(24), 16);
    EXPECT_EQ(audioTrack.bytes[28], 0);
    EXPECT_EQ(audioTrack.bytes[29], 1);
    EXPECT_EQ(audioTrack.u32(32), AACSettings::kObjectTypeLC);
    EXPECT_EQ(audioTrack.bytes[41], 1);
    EXPECT_EQ(audioTrack.u32(44), 44100u);

    const auto videoSamples = dump.withTag(kSampleTag, videoTrack.trackId);
    const auto audioSamples = dump.withTag(kSampleTag, audioTrack.trackId);
    // Chunks close about once a second of track time; 2.7 seconds were written.
    EXPECT_GE(videoSamples.size(), 15u * 2);
    // All 40 frames were encoded, but those in the chunk still open at the crash have no records,
    // so the count must stay below 40.
    EXPECT_LT(videoSamples.size(), 40u);
    // An AAC-LC packet holds 1024 samples, so a second has 44100 / 1024, about 43 packets, and two
    // closed seconds give at least 86.
    EXPECT_GE(audioSamples.size(), 43u * 2);
    EXPECT_EQ(videoSamples.front().text4(0), "YRTE");
    EXPECT_EQ(videoSamples.front().i32(40), 1) << "the first frame is a key frame";
    for (const auto& sample : videoSamples)
        EXPECT_EQ(sample.u64(24), 1000u);
    for (const auto& sample : audioSamples)
        EXPECT_EQ(sample.u64(24), 1024u);
    expectSamplesInDataFile(videoSamples, data);
    expectSamplesInDataFile(audioSamples, data);
    expectWholeAccessUnits(videoSamples, data);

    // The parameter sets come before the first sample that needs them.
    const auto firstVideoSample = std::find_if(dump.records.begin(), dump.records.end(), [&](const auto& record) {
        return record.tag == kSampleTag && record.trackId == videoTrack.trackId;
    });
    const auto firstSPS = std::find_if(dump.records.begin(), dump.records.end(), [&](const auto& record) {
        return record.tag == kSequenceParameterSetTag && record.trackId == videoTrack.trackId;
    });
    EXPECT_LT(firstSPS, firstVideoSample);
    EXPECT_EQ(firstSPS->text4(0), "spsh");
    // The low five bits of a NAL unit's first byte are its type: 7 is a sequence parameter set and
    // 8, checked further down, a picture parameter set. The unit itself starts at byte 12 of the
    // record.
    EXPECT_EQ(firstSPS->bytes[12] & 0x1F, 7) << "not a sequence parameter set";
    const auto firstPPS = dump.withTag(kPictureParameterSetTag, videoTrack.trackId);
    ASSERT_FALSE(firstPPS.empty());
    EXPECT_EQ(firstPPS.front().text4(0), "spph");
    EXPECT_EQ(firstPPS.front().bytes[12] & 0x1F, 8) << "not a picture parameter set";
    // Each sample is handed over with its parameter sets, and each set is recorded.
    EXPECT_GE(dump.withTag(kSequenceParameterSetTag, videoTrack.trackId).size(), videoSamples.size());
    EXPECT_GE(dump.withTag(kPictureParameterSetTag, videoTrack.trackId).size(), videoSamples.size());
}

TEST(BackupWriter, TrackWithoutClosedChunkHasNoSampleRecords)
{
    ploxtesting::ScratchFolder scratch;
    const auto path = scratch.file("crashed.plox");
    ploxtesting::runThenCrash(recordUnevenly, path);
    const auto dump = BackupIndexDump::read(path + ".bif");
    ASSERT_GE(dump.records.size(), 3u);
    const auto videoTrackId = dump.records[1].trackId;
    const auto audioTrackId = dump.records[2].trackId;
    EXPECT_EQ(dump.records[1].text4(0), "divH");
    EXPECT_TRUE(dump.withTag(kSampleTag, videoTrackId).empty());
    // About 86 audio packets were written in two seconds. At least the first second's 43 must be
    // indexed, which shows that the tracks close their chunks independently.
    EXPECT_GE(dump.withTag(kSampleTag, audioTrackId).size(), 43u);
}

} // namespace
} // namespace PLOX
