/*
 * Exercises the MP4 calls the way a recorder uses them, and in one test the box layout directly.
 * Encoded H.264 and AAC packets go into files in a temporary folder; the results are then checked
 * through the sample queries, the raw bytes on disk and ffprobe, so the library's own answers are
 * held against an independent reader. The helpers ahead of the fixture build the usual video and
 * audio tracks and record their own failures. A full disk is imitated by lowering the process's
 * file size limit, which has to be restored before a test goes on.
 */
#include "mp4.h"

#include "MovieBoxes.h"
#include "Mp4Track.h"
#include "testing/EncodedMedia.h"
#include "testing/FfprobeReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Encoded on first use and then shared by the tests of the process. At 15 pictures per second the
// 45 pictures last exactly three seconds, so their chunks end at samples 15, 30 and 45 and none is
// left waiting.
const EncodedVideo& videoWithBFrames()
{
    static const EncodedVideo video = EncodedMedia::h264(45, 320, 240, true);
    return video;
}

// Twenty pictures fill one chunk of 15 and leave 5 samples waiting in memory, so tests see both a
// written and a pending chunk.
const EncodedVideo& videoWithoutBFrames()
{
    static const EncodedVideo video = EncodedMedia::h264(20, 160, 120, false);
    return video;
}

// One channel differs from the 2 that a new audio track starts with, so a channel count that was
// never set would show up.
const EncodedAudio& monoAudio()
{
    static const EncodedAudio audio = EncodedMedia::aac(3.0, 44100, 1);
    return audio;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// MP4 numbers have their most significant byte first: 00 00 AC 44 gives 44100. The casts come
// before the shifts because a byte is promoted to int, where shifting 0x80 or more by 24 would
// reach the sign bit.
uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Here the promotion to int leaves room enough for the shift: 05 00 gives 1280.
uint16_t bigEndian16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// Copies the payload and frees the library's buffer, so the tests have nothing to release. An
// empty result can mean a missing box as well as an empty one.
std::vector<uint8_t> trackAtom(MP4FileHandle file, MP4TrackId track, const char* name)
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!MP4GetTrackAtomData(file, track, name, &data, &size))
        return {};
    std::vector<uint8_t> copy(data, data + size);
    MP4FreeTrackAtomData(data);
    return copy;
}

// Adds the track together with its parameter sets, so samples can be written to it at once.
MP4TrackId addVideoTrack(MP4FileHandle file, const EncodedVideo& video)
{
    const auto& sps = video.sequenceParameterSet;
    // The three bytes after the first one of a sequence parameter set are its profile,
    // compatibility and level, so "avcC" agrees with the stream. A duration of timeScale / 15 is
    // one picture at 15 per second, and 3 stands for NAL lengths of 3 + 1 = 4 bytes.
    const MP4TrackId track = MP4AddH264VideoTrack(file, video.timeScale, video.timeScale / 15, video.width,
                                                  video.height, sps[1], sps[2], sps[3], 3);
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a track id cannot do.
    EXPECT_TRUE(MP4AddH264SequenceParameterSet(file, track, sps.data(), uint16_t(sps.size())));
    EXPECT_TRUE(MP4AddH264PictureParameterSet(file, track, video.pictureParameterSet.data(),
                                              uint16_t(video.pictureParameterSet.size())));
    return track;
}

MP4TrackId addAudioTrack(MP4FileHandle file, const EncodedAudio& audio)
{
    EXPECT_TRUE(MP4SetAudioProfileLevel(file, 0xFF));
    // With the sample rate as time scale, durations count audio samples; an AAC packet here holds
    // 1024 of them.
    const MP4TrackId track = MP4AddAudioTrack(file, audio.sampleRate, 1024, MP4_MPEG4_AUDIO_TYPE);
    EXPECT_TRUE(MP4SetTrackIntegerProperty(file, track, "mdia.minf.stbl.stsd.*[0].channels", audio.channels));
    EXPECT_TRUE(MP4SetTrackESConfiguration(file, track, audio.audioSpecificConfig.data(),
                                           uint32_t(audio.audioSpecificConfig.size())));
    return track;
}

// A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
// goes on with its next packet.
void writePacket(MP4FileHandle file, MP4TrackId track, const EncodedPacket& packet)
{
    ASSERT_TRUE(MP4WriteSample(file, track, packet.bytes.data(), uint32_t(packet.bytes.size()), packet.duration,
                               packet.renderingOffset, packet.sync));
}

// Both steps must be silent: a file whose tables point at the wrong bytes can still probe well and
// fail only when decoded. Tests with empty tracks or made-up picture data check the probe messages
// alone.
void expectSoundFile(const FfprobeReport& report)
{
    EXPECT_EQ(report.probeMessages(), "");
    EXPECT_EQ(report.decodeMessages(), "");
}

// Gives each test a folder of its own, so file names can be reused from test to test.
class Mp4Test : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mp4-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    // GoogleTest runs this after a failed assertion too, so the files of a failed test do not stay
    // behind.
    void TearDown() override { fs::remove_all(folder); }

    std::string pathOf(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

// --- whole files, judged by ffprobe ------------------------------------------

struct FileCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    uint32_t createFlags;
    uint32_t closeFlags;
    // With B-frames the decoding order differs from the display order, so samples carry rendering
    // offsets.
    bool bFrames;
};

class WholeFileTest : public Mp4Test, public testing::WithParamInterface<FileCase> {};

// Durations, time scale and chunk counts are asked for while the file is open. The ffprobe checks
// have to wait for MP4Close, because the sample tables are not in the file before.
TEST_P(WholeFileTest, H264AndAacTracksProbeAndDecodeCleanly)
{
    const FileCase& param = GetParam();
    const EncodedVideo& video = param.bFrames ? videoWithBFrames() : videoWithoutBFrames();
    const EncodedAudio& audio = monoAudio();
    const std::string path = pathOf("movie.mp4");
    MP4FileHandle file = MP4Create(path.c_str(), param.createFlags);
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    const MP4TrackId videoTrack = addVideoTrack(file, video);
    const MP4TrackId audioTrack = addAudioTrack(file, audio);
    ASSERT_TRUE(MP4SetTrackName(file, videoTrack, "100"));
    // Interleave as a recorder does: audio up to the video's time.
    size_t audioIndex = 0;
    uint64_t videoTime = 0;
    for (const EncodedPacket& packet : video.packets) {
        writePacket(file, videoTrack, packet);
        videoTime += packet.duration;
        // Audio packet n starts at n * 1024 / sampleRate and the video has reached videoTime /
        // timeScale; multiplying both sides out keeps the comparison in whole numbers. After a
        // first picture of 1/15 s the video stands at audio sample 2940, so the packets starting
        // at 0, 1024 and 2048 are written and the one at 3072 waits.
        while (audioIndex < audio.packets.size() &&
               uint64_t(audioIndex) * 1024 * video.timeScale < videoTime * audio.sampleRate)
            writePacket(file, audioTrack, audio.packets[audioIndex++]);
    }
    // The audio can outlast the video: 20 pictures end after 1.33 s, the sound after about 3 s.
    while (audioIndex < audio.packets.size())
        writePacket(file, audioTrack, audio.packets[audioIndex++]);
    EXPECT_EQ(MP4GetTrackDuration(file, videoTrack), videoTime);
    EXPECT_EQ(MP4GetTrackDuration(file, audioTrack), audio.packets.size() * 1024);
    EXPECT_EQ(MP4GetTrackTimeScale(file, audioTrack), 44100u);
    uint64_t chunks = 0;
    const bool longOffsets = (param.createFlags & MP4_CREATE_64BIT_DATA) != 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, videoTrack, longOffsets ? "mdia.minf.stbl.co64.entryCount"
                                                                         : "mdia.minf.stbl.stco.entryCount",
                                           &chunks));
    // A file has one kind of chunk offset table, so the name of the other kind has to be refused.
    EXPECT_FALSE(MP4GetTrackIntegerProperty(file, videoTrack, longOffsets ? "mdia.minf.stbl.stco.entryCount"
                                                                          : "mdia.minf.stbl.co64.entryCount",
                                            &chunks));
    MP4Close(file, param.closeFlags);

    const FfprobeReport report(path);
    expectSoundFile(report);
    // Stops the test on a wrong count, because the checks below address the streams by number: 0
    // is the video and 1 the audio, in the order the tracks were added.
    ASSERT_EQ(report.streamCount(), 2);
    EXPECT_EQ(report.field(0, "codec_name"), "h264");
    EXPECT_EQ(report.number(0, "width"), video.width);
    EXPECT_EQ(report.number(0, "height"), video.height);
    EXPECT_EQ(report.number(0, "nb_frames"), long(video.packets.size()));
    EXPECT_NEAR(report.decimal(0, "duration"), double(videoTime) / video.timeScale, 0.001);
    // With composition offsets an edit list keeps the first picture at time 0,
    // in step with the audio.
    EXPECT_EQ(report.decimal(0, "start_time"), 0.0);
    EXPECT_EQ(report.field(1, "codec_name"), "aac");
    EXPECT_EQ(report.number(1, "sample_rate"), 44100);
    EXPECT_EQ(report.number(1, "channels"), 1);
    EXPECT_EQ(report.number(1, "nb_frames"), long(audio.packets.size()));
    EXPECT_NEAR(report.decimal(1, "duration"), audio.packets.size() * 1024 / 44100.0, 0.001);
}

// The rows cover each create flag alone, both together and neither. B-frames appear once with
// 32-bit and once with 64-bit times, so the edit list is checked in both widths.
INSTANTIATE_TEST_SUITE_P(
    Flags, WholeFileTest,
    testing::Values(FileCase{"plain", 0, 0, false},
                    FileCase{"recorder", MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME,
                             MP4_CLOSE_DO_NOT_COMPUTE_BITRATE, false},
                    FileCase{"longOffsetsWithBFrames", MP4_CREATE_64BIT_DATA, 0, true},
                    FileCase{"longTimesWithBFrames", MP4_CREATE_64BIT_TIME, 0, true}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// A recording stopped before anything arrived must still close into a readable file. The hollow
// tracks have their decoder settings but no packets, so their streams are counted and nothing is
// decoded.
TEST_F(Mp4Test, FileWithoutTracksAndTracksWithoutSamplesProbeCleanly)
{
    const std::string empty = pathOf("empty.mp4");
    MP4Close(MP4Create(empty.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME), 0);
    const FfprobeReport emptyReport(empty);
    EXPECT_EQ(emptyReport.probeMessages(), "");
    EXPECT_EQ(emptyReport.streamCount(), 0);

    const std::string hollow = pathOf("hollow.mp4");
    MP4FileHandle file = MP4Create(hollow.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME);
    addVideoTrack(file, videoWithoutBFrames());
    addAudioTrack(file, monoAudio());
    MP4Close(file, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE);
    const FfprobeReport hollowReport(hollow);
    EXPECT_EQ(hollowReport.probeMessages(), "");
    EXPECT_EQ(hollowReport.streamCount(), 2);
}

// --- samples reach the file chunk by chunk -------------------------------------

TEST_F(Mp4Test, ChunksReachTheFileOnceASecondAndTheQueriesFindTheirBytes)
{
    const EncodedVideo& video = videoWithBFrames();  // 45 frames, 15 per second
    const std::string path = pathOf("recording.mp4");
    MP4FileHandle file = MP4Create(path.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME);
    const MP4TrackId track = addVideoTrack(file, video);
    // The queries are repeated after each sample to catch a chunk written one sample early or
    // late, which a check at the end would miss.
    for (size_t index = 0; index < video.packets.size(); ++index) {
        writePacket(file, track, video.packets[index]);
        const size_t written = index + 1;
        uint64_t chunks = 0;
        ASSERT_TRUE(MP4GetTrackIntegerProperty(file, track, "mdia.minf.stbl.co64.entryCount", &chunks));
        // The division drops the rest: 14 samples give 0 chunks, 15 give 1 and 29 still give 1.
        EXPECT_EQ(chunks, written / 15) << "after sample " << written;
        EXPECT_EQ(MP4GetNumberOfTrackSamples(file, track), written);
        // The newest sample is in the file only if the written chunks reach it. At sample 15, 1 *
        // 15 >= 15 holds; at sample 16 it does not, and the offset must still be 0.
        const bool inFile = chunks * 15 >= written;
        EXPECT_EQ(MP4GetSampleFileOffset(file, track, MP4SampleId(written)) != 0, inFile);
    }
    // The media data header ends at byte 48: its size field lies at 40 and its type at 44, as
    // checked below, and the first sample follows directly.
    EXPECT_EQ(MP4GetSampleFileOffset(file, track, 1), 48u);

    // Before close, as after a crash: the media data box runs to the end of
    // the file and every sample of a written chunk is in it.
    const std::vector<uint8_t> interim = fileBytes(path);
    ASSERT_GE(interim.size(), 48u);
    EXPECT_EQ(std::string(interim.begin() + 4, interim.begin() + 8), "ftyp");
    // In the MP4 format a size of 0 means "to the end of the file", so the header stays right
    // while chunks are appended.
    EXPECT_EQ(bigEndian32(&interim[40]), 0u);
    EXPECT_EQ(std::string(interim.begin() + 44, interim.begin() + 48), "mdat");
    // Sample times are decoding times: the sum of the durations before the sample, whatever its
    // rendering offset is.
    uint64_t time = 0;
    for (MP4SampleId id = 1; id <= video.packets.size(); ++id) {
        const EncodedPacket& packet = video.packets[id - 1];
        EXPECT_EQ(MP4GetSampleSize(file, track, id), packet.bytes.size());
        EXPECT_EQ(MP4GetSampleTime(file, track, id), time);
        EXPECT_EQ(MP4GetSampleDuration(file, track, id), packet.duration);
        EXPECT_EQ(MP4GetSampleRenderingOffset(file, track, id), packet.renderingOffset);
        EXPECT_EQ(MP4GetSampleSync(file, track, id), packet.sync ? 1 : 0);
        const uint64_t offset = MP4GetSampleFileOffset(file, track, id);
        // Must stop the test on failure, since the comparison below would otherwise read past the
        // end of interim. The 45 samples fill exactly three chunks, so none of them is still
        // waiting with offset 0.
        ASSERT_LE(offset + packet.bytes.size(), interim.size());
        EXPECT_TRUE(std::equal(packet.bytes.begin(), packet.bytes.end(), interim.begin() + long(offset)))
            << "sample " << id;
        time += packet.duration;
    }
    MP4Close(file, 0);
    expectSoundFile(FfprobeReport(path));
    // Closed: the same box in its 64-bit form, sized to the media data.
    const std::vector<uint8_t> closed = fileBytes(path);
    // A 32-bit size of 1 says that a 64-bit size follows the type. The header now starts at 32 and
    // takes 16 bytes, so the media data still begins at 48 and the offsets given during recording
    // remain true.
    EXPECT_EQ(bigEndian32(&closed[32]), 1u);
    EXPECT_EQ(std::string(closed.begin() + 36, closed.begin() + 40), "mdat");
    // The size includes the header, so 32 + mediaDataSize is the first byte after the box. The
    // next box has its size there and its type 4 bytes later.
    const uint64_t mediaDataSize = uint64_t(bigEndian32(&closed[40])) << 32 | bigEndian32(&closed[44]);
    EXPECT_EQ(std::string(closed.begin() + long(32 + mediaDataSize) + 4, closed.begin() + long(32 + mediaDataSize) + 8),
              "moov");
}

TEST_F(Mp4Test, SampleIdFromTimeFindsTheSampleSpanningIt)
{
    MP4FileHandle file = MP4Create(pathOf("times.mp4").c_str(), 0);
    const MP4TrackId track = MP4AddQVX2VideoTrack(file, 1000, 1, 64, 64);
    // The durations give the spans 0-99, 100-199, 200-499, 500-549 and 550-559; samples 1 and 4
    // are sync samples.
    const struct {
        uint64_t duration;
        bool sync;
    } samples[] = {{100, true}, {100, false}, {300, false}, {50, true}, {10, false}};
    const uint8_t byte = 0;
    for (const auto& sample : samples)
        ASSERT_TRUE(MP4WriteSample(file, track, &byte, 1, sample.duration, 0, sample.sync));
    // A boundary belongs to the later sample: 99 is in sample 1, 100 in sample 2. Time 560 is the
    // end of the track and belongs to none. With wantSync, 450 falls in sample 3 and goes back to
    // 1, while 555 falls in sample 5 and goes back to 4.
    const struct {
        MP4Timestamp when;
        bool wantSync;
        MP4SampleId expected;
    } cases[] = {{0, false, 1},   {99, false, 1},  {100, false, 2}, {499, false, 3}, {500, false, 4},
                 {559, false, 5}, {560, false, 0}, {450, true, 1},  {555, true, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(MP4GetSampleIdFromTime(file, track, c.when, c.wantSync), c.expected)
            << "time " << c.when << (c.wantSync ? " (sync)" : "");
    EXPECT_EQ(MP4GetTrackDuration(file, track), 560u);
    MP4Close(file, 0);
}

// The same packet is refused once and then written again. In between, the sample count and the
// duration must be those of 14 samples: the refused one is taken back, while the others in its
// chunk are kept for the next attempt.
TEST_F(Mp4Test, FailedChunkWriteLosesOnlyTheRefusedSample)
{
    const EncodedVideo& video = videoWithoutBFrames();
    const std::string path = pathOf("full.mp4");
    MP4FileHandle file = MP4Create(path.c_str(), MP4_CREATE_64BIT_DATA);
    const MP4TrackId track = addVideoTrack(file, video);
    // One sample short of a full second, so nothing but the file header has been written when the
    // limit comes down.
    for (size_t index = 0; index < 14; ++index)
        writePacket(file, track, video.packets[index]);

    // A full disk: the 15th sample completes a chunk that cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error; otherwise the signal would
    // end the whole test process.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    // The 48 header bytes are already in the file, so 64 leaves room for 16 more, far too few for
    // 15 pictures. Only the soft limit is lowered, because an ordinary process may raise it again
    // up to the hard limit but could not raise a lowered hard limit.
    tight.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tight);
    const EncodedPacket& refused = video.packets[14];
    EXPECT_FALSE(MP4WriteSample(file, track, refused.bytes.data(), uint32_t(refused.bytes.size()), refused.duration,
                                0, refused.sync));
    // The limit holds for the whole process, so it is lifted before anything else is written.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(MP4GetNumberOfTrackSamples(file, track), 14u);
    EXPECT_EQ(MP4GetTrackDuration(file, track), 14u * 1000);

    // Starts again at index 14, the refused packet. The frame count from ffprobe then shows that
    // it was neither lost nor stored twice.
    for (size_t index = 14; index < video.packets.size(); ++index)
        writePacket(file, track, video.packets[index]);
    MP4Close(file, 0);
    const FfprobeReport report(path);
    expectSoundFile(report);
    EXPECT_EQ(report.number(0, "nb_frames"), long(video.packets.size()));
}

// A disk with room for the media but not for the header: the close fails,
// and the bytes of every sample stay where the sample queries put them.
TEST_F(Mp4Test, HeaderThatDoesNotFitFailsTheCloseAndLeavesEverySample)
{
    const EncodedVideo& video = videoWithoutBFrames();
    const std::string path = pathOf("no-room.mp4");
    MP4FileHandle file = MP4Create(path.c_str(), MP4_CREATE_64BIT_DATA);
    const MP4TrackId track = addVideoTrack(file, video);
    for (const EncodedPacket& packet : video.packets)
        writePacket(file, track, packet);
    // Sends the last 5 samples to the file; the first 15 went as a full chunk. Without this call
    // their offsets would be 0, and the close could fail at the media instead of the header.
    ASSERT_TRUE(MP4WritePendingChunks(file));
    // The offsets are collected now because the handle no longer answers after MP4Close, even when
    // the close fails.
    std::vector<uint64_t> offsets;
    for (MP4SampleId sample = 1; sample <= video.packets.size(); ++sample)
        offsets.push_back(MP4GetSampleFileOffset(file, track, sample));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tight = previous;
    // Sixteen bytes beyond the current length leave no room for the movie header, while the media
    // already written is not affected.
    tight.rlim_cur = fs::file_size(path) + 16;
    setrlimit(RLIMIT_FSIZE, &tight);
    // The result is kept in a variable so that the limit is restored before any check can report.
    const bool closed = MP4Close(file, 0);
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(closed);

    const std::vector<uint8_t> bytes = fileBytes(path);
    for (size_t index = 0; index < video.packets.size(); ++index) {
        const std::vector<uint8_t>& sample = video.packets[index].bytes;
        // An offset of 0 would mean a sample still in memory, and the comparison below would look
        // at the start of the file.
        ASSERT_NE(offsets[index], 0u);
        ASSERT_LE(offsets[index] + sample.size(), bytes.size());
        EXPECT_TRUE(std::equal(sample.begin(), sample.end(), bytes.begin() + long(offsets[index])))
            << "sample " << index + 1;
    }
    EXPECT_FALSE(MP4WritePendingChunks(file)) << "the handle is gone after a failed close";
}

// --- sample descriptions -------------------------------------------------------

TEST_F(Mp4Test, QVX2TrackCarriesItsVisualSampleEntry)
{
    const std::string path = pathOf("screen.mp4");
    MP4FileHandle file = MP4Create(path.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME);
    const MP4TrackId track = MP4AddQVX2VideoTrack(file, 600, 1, 1280, 720);
    ASSERT_NE(track, MP4_INVALID_TRACK_ID);
    const struct {
        const char* name;
        uint64_t expected;
    } properties[] = {{"mdia.minf.stbl.stsd.qvx2.width", 1280},
                      {"mdia.minf.stbl.stsd.qvx2.height", 720},
                      {"mdia.minf.stbl.stsd.qvx2.esds.ESID", 0},
                      {"mdia.minf.stbl.stsd.qvx2.esds.decConfigDescr.objectTypeId", 208},
                      {"mdia.minf.stbl.stsd.qvx2.esds.decConfigDescr.streamType", 4}};
    for (const auto& property : properties) {
        // None of the expected values is 99, so a call that succeeds without storing anything is
        // noticed, even for the ES id that is expected to be 0.
        uint64_t value = 99;
        EXPECT_TRUE(MP4GetTrackIntegerProperty(file, track, property.name, &value));
        EXPECT_EQ(value, property.expected) << property.name;
    }

    // The payload begins after the box's own 8 bytes. Counted from there, the data reference index
    // lies at 6, the width at 24, the height at 26 and the length of the compressor name at 42.
    // The fixed fields end at 78, where the nested boxes begin.
    const std::vector<uint8_t> entry = trackAtom(file, track, "mdia.minf.stbl.stsd.qvx2");
    ASSERT_GE(entry.size(), 78u);
    const std::vector<uint8_t> reserved1(6, 0);
    EXPECT_TRUE(std::equal(reserved1.begin(), reserved1.end(), entry.begin()));
    EXPECT_EQ(bigEndian16(&entry[6]), 1);
    EXPECT_EQ(bigEndian16(&entry[24]), 1280);
    EXPECT_EQ(bigEndian16(&entry[26]), 720);
    const uint8_t reserved3[] = {0x00, 0x48, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(&entry[28], reserved3, sizeof(reserved3)), 0);
    EXPECT_EQ(entry[42], 0);  // empty compressor name
    const uint8_t reserved4[] = {0x00, 0x18, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(&entry[74], reserved4, sizeof(reserved4)), 0);
    // The first nested box starts at 78 with its 4-byte size, which puts its type at 82.
    EXPECT_EQ(std::string(entry.begin() + 82, entry.begin() + 86), "esds");

    const uint8_t frame[] = {1, 2, 3, 4};
    // At time scale 600, 1200 samples of duration 1 last two seconds. That is enough for a chunk
    // to be written, so the first sample has its offset before the close.
    for (int index = 0; index < 1200; ++index)
        ASSERT_TRUE(MP4WriteSample(file, track, frame, sizeof(frame), 1, 0, true));
    EXPECT_EQ(MP4GetSampleFileOffset(file, track, 1), 48u);
    MP4Close(file, 0);
    const FfprobeReport report(path);
    // Only the probe is checked, because the four bytes in each sample are no real picture.
    EXPECT_EQ(report.probeMessages(), "");
    ASSERT_EQ(report.streamCount(), 1);
    EXPECT_EQ(report.field(0, "codec_tag_string"), "qvx2");
    EXPECT_EQ(report.number(0, "width"), 1280);
    EXPECT_EQ(report.number(0, "nb_frames"), 1200);
}

// A track of PNG images is described by a "png " visual sample entry with
// its "esds", laid out byte for byte as the "qvx2" one.
TEST(MovieBoxesTest, PngTrackHasAPngVisualSampleEntryWithItsEsds)
{
    // Builds the track by hand and calls MovieBoxes directly, since the calls of mp4.h offer no
    // way to add a PNG track.
    std::vector<std::unique_ptr<Mp4Track>> tracks;
    tracks.push_back(std::make_unique<Mp4Track>(1, TrackKind::PNGVideo, 1000, 1));
    tracks[0]->format().width = 32;
    tracks[0]->format().height = 24;
    tracks[0]->format().streamType = 4;
    const MovieSettings settings;
    BoxWriter out(true);
    MovieBoxes(settings, tracks).trak(out, *tracks[0]);

    // The writer notes the path, payload start and end of the boxes it writes. Box types have four
    // characters, so the blank after "png" is part of the path and must not be trimmed.
    const auto entry = std::find_if(out.places().begin(), out.places().end(), [](const BoxWriter::BoxPlace& place) {
        return place.path == "trak.mdia.minf.stbl.stsd.png ";
    });
    ASSERT_NE(entry, out.places().end());
    // Going back 8 bytes takes in the box's size and type, and the 78 bytes after them are the
    // fixed fields of a visual entry: 86 bytes to compare, as many as expected holds in the end.
    const std::vector<uint8_t> head(out.data().begin() + long(entry->payloadStart) - 8,
                                    out.data().begin() + long(entry->payloadStart) + 78);
    std::vector<uint8_t> expected = {0, 0, 0, 0, 'p', 'n', 'g', ' ',  // size patched below
                                     0, 0, 0, 0, 0, 0, 0, 1};         // reserved, data reference index 1
    // Sixteen zero bytes bring the list to 32, which is where the width belongs: 8 bytes of header
    // plus 24 of payload.
    expected.resize(expected.size() + 16, 0);
    expected.insert(expected.end(), {0x00, 0x20, 0x00, 0x18,          // 32 x 24
                                     0x00, 0x48, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x01});
    expected.resize(expected.size() + 32, 0);                         // empty compressor name
    expected.insert(expected.end(), {0x00, 0x18, 0xFF, 0xFF});
    // A box's size counts its own header, which lies before payloadStart, hence the 8.
    const uint32_t size = uint32_t(entry->end - entry->payloadStart + 8);
    // The entry is far smaller than 65536 bytes, so the upper two bytes of its size stay 0.
    expected[2] = uint8_t(size >> 8);
    expected[3] = uint8_t(size);
    EXPECT_EQ(head, expected);
    const auto esds = std::find_if(out.places().begin(), out.places().end(), [](const BoxWriter::BoxPlace& place) {
        return place.path == "trak.mdia.minf.stbl.stsd.png .esds";
    });
    ASSERT_NE(esds, out.places().end());
    EXPECT_EQ(esds->end, entry->end) << "the esds closes the entry";
}

TEST_F(Mp4Test, AudioEntryFieldsSitWhereTheFormatReaderLooks)
{
    MP4FileHandle file = MP4Create(pathOf("audio.mp4").c_str(), 0);
    const MP4TrackId track = addAudioTrack(file, monoAudio());
    // Eight bytes come before the first entry. Its size is therefore at 8, its type at 12 and its
    // fields start at 16, which puts the channel count at 32.
    const std::vector<uint8_t> stsd = trackAtom(file, track, "mdia.minf.stbl.stsd");
    ASSERT_GT(stsd.size(), 8u + 41u);
    EXPECT_EQ(bigEndian32(&stsd[4]), 1u);  // entry count
    EXPECT_EQ(std::string(stsd.begin() + 12, stsd.begin() + 16), "mp4a");
    EXPECT_EQ(bigEndian16(&stsd[32]), 1);      // channels
    // The helper sets the channels but not the sample size, so this is the value a new audio track
    // starts with.
    EXPECT_EQ(bigEndian16(&stsd[34]), 16);     // bits per sample
    // The rate is a fixed-point number with 16 bits on each side of the point. Its upper half
    // alone is 44100, the largest part that two bytes need to hold here.
    EXPECT_EQ(bigEndian16(&stsd[40]), 44100);  // integer part of the rate
    MP4Close(file, 0);
}

TEST_F(Mp4Test, IdenticalParameterSetsAreStoredOnce)
{
    const EncodedVideo& video = videoWithoutBFrames();
    MP4FileHandle file = MP4Create(pathOf("sets.mp4").c_str(), 0);
    const MP4TrackId track = addVideoTrack(file, video);
    addVideoTrack(file, video);  // a second track keeps its own sets
    const auto& sps = video.sequenceParameterSet;
    const auto& pps = video.pictureParameterSet;
    // addVideoTrack has stored both sets already, so these calls offer them a second time; they
    // succeed without adding anything.
    EXPECT_TRUE(MP4AddH264SequenceParameterSet(file, track, sps.data(), uint16_t(sps.size())));
    EXPECT_TRUE(MP4AddH264PictureParameterSet(file, track, pps.data(), uint16_t(pps.size())));
    const std::vector<uint8_t> avcC = trackAtom(file, track, "mdia.minf.stbl.stsd.avc1.avcC");
    // Five fixed bytes are followed, for each kind of set, by a count byte, a 2-byte length and
    // the set itself. A stored duplicate would add another length and set.
    ASSERT_EQ(avcC.size(), 5u + 1 + 2 + sps.size() + 1 + 2 + pps.size());
    EXPECT_EQ(avcC[0], 1);
    // The low two bits hold the length size minus one and the six above them are set: 0xFC + 3.
    EXPECT_EQ(avcC[4], 0xFF);  // 4-byte NAL lengths
    // The low five bits hold the count and the three above them are set: 0xE0 + 1.
    EXPECT_EQ(avcC[5], 0xE1);  // one sequence parameter set
    // The picture set count takes the whole byte, so it appears here without extra bits.
    EXPECT_EQ(avcC[5 + 1 + 2 + sps.size()], 1);
    MP4Close(file, 0);
}

TEST_F(Mp4Test, TrackNameIsKeptInUserData)
{
    MP4FileHandle file = MP4Create(pathOf("named.mp4").c_str(), 0);
    const MP4TrackId track = MP4AddQVX2VideoTrack(file, 1000, 1, 8, 8);
    // Without a name there is no such box, and trackAtom returns an empty vector for a box it
    // cannot get.
    EXPECT_TRUE(trackAtom(file, track, "udta.name").empty());
    ASSERT_TRUE(MP4SetTrackName(file, track, "102"));
    const std::vector<uint8_t> name = trackAtom(file, track, "udta.name");
    // The payload is the bare text, with no length in front and no zero at the end.
    EXPECT_EQ(std::string(name.begin(), name.end()), "102");
    MP4Close(file, 0);
}

TEST_F(Mp4Test, BitRatesAreWrittenUnlessCloseSkipsThem)
{
    // The flag value goes into the file name, so the two rounds write separate files.
    for (uint32_t closeFlags : {0u, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE}) {
        const std::string path = pathOf("rates" + std::to_string(closeFlags) + ".mp4");
        MP4FileHandle file = MP4Create(path.c_str(), 0);
        const MP4TrackId track = addAudioTrack(file, monoAudio());
        for (const EncodedPacket& packet : monoAudio().packets)
            writePacket(file, track, packet);
        MP4Close(file, closeFlags);
        const std::vector<uint8_t> bytes = fileBytes(path);
        const std::string esds = "esds";
        const auto at = std::search(bytes.begin(), bytes.end(), esds.begin(), esds.end());
        ASSERT_NE(at, bytes.end());
        // esds: type, version and flags, ES descriptor head (2) and body (3),
        // decoder config head (2), object type, stream type, buffer size (3),
        // max bit rate, average bit rate.
        const uint8_t* config = &*at + 4 + 4 + 2 + 3 + 2;
        // Counted from the object type, the stream type is byte 1, the buffer size bytes 2 to 4,
        // the maximum rate 5 to 8 and the average 9 to 12.
        const uint32_t averageBitrate = bigEndian32(config + 9);
        // Packet sizes vary with the sound, so any average from 48000 to 80000 passes. When the
        // close skips the computation, the field must be exactly 0.
        if (closeFlags == 0)
            EXPECT_NEAR(averageBitrate, 64000, 16000);
        else
            EXPECT_EQ(averageBitrate, 0u);
        expectSoundFile(FfprobeReport(path));
    }
}

// --- bad input -----------------------------------------------------------------

TEST_F(Mp4Test, TrackAtomDataForMissingBoxLeavesOutputsUntouched)
{
    MP4FileHandle file = MP4Create(pathOf("atoms.mp4").c_str(), 0);
    const MP4TrackId track = MP4AddQVX2VideoTrack(file, 1000, 1, 8, 8);
    uint8_t marker = 7;
    // Points at a local variable, so a changed pointer is easy to recognise. It must not be freed.
    uint8_t* data = &marker;
    uint64_t size = 42;
    // The track's entry is of type "qvx2", so a path through "avc1" names no box.
    EXPECT_FALSE(MP4GetTrackAtomData(file, track, "mdia.minf.stbl.stsd.avc1", &data, &size));
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(size, 42u);
    MP4FreeTrackAtomData(nullptr);
    MP4Close(file, 0);
}

// The refusals run against one open file with a single sample. The sample count at the end shows
// that none of the refused writes left something behind.
TEST_F(Mp4Test, BadInputIsRefusedWithTheFailureValue)
{
    MP4FileHandle file = MP4Create(pathOf("bad.mp4").c_str(), 0);
    const MP4TrackId video = MP4AddQVX2VideoTrack(file, 1000, 1, 8, 8);
    // Stays without samples, so even sample 1 is out of range for it.
    const MP4TrackId audio = MP4AddAudioTrack(file, 44100, 1024);
    const uint8_t byte = 0;
    // No duration is given, so the track's sample duration of 1 applies. The sample covers time 0,
    // and time 1 is already past the end.
    ASSERT_TRUE(MP4WriteSample(file, video, &byte, 1));
    MP4FileHandle closed = MP4Create(pathOf("closed.mp4").c_str(), 0);
    MP4Close(closed, 0);
    int local = 0;
    // A non-null address that no create call has returned.
    MP4FileHandle garbage = &local;
    uint64_t value = 0;
    uint8_t* data = nullptr;

    // An entry yields true when its call gives the failure value, and its name is printed
    // otherwise. The bodies run only in the loop below. Several values sit just past a limit:
    // sample 2 follows the only sample, and 1ull << 32 is the first duration that needs 33 bits.
    // 70000 is too large for a 16-bit channel count. Writes to /dev/full fail as on a full disk,
    // so the create fails while writing its header.
    const std::vector<std::pair<const char*, std::function<bool()>>> refusals = {
        {"create without a name", [&] { return MP4Create(nullptr) == nullptr; }},
        {"create in a missing folder", [&] { return MP4Create(pathOf("no/such/x.mp4").c_str()) == nullptr; }},
        {"create on a full device", [&] { return MP4Create("/dev/full") == nullptr; }},
        {"garbage handle", [&] { return MP4AddAudioTrack(garbage, 44100, 1024) == MP4_INVALID_TRACK_ID; }},
        {"closed handle", [&] { return MP4GetTrackDuration(closed, 1) == MP4_INVALID_DURATION; }},
        {"null handle", [&] { return !MP4WriteSample(nullptr, 1, &byte, 1); }},
        {"time scale 0", [&] { return MP4AddQVX2VideoTrack(file, 0, 1, 8, 8) == MP4_INVALID_TRACK_ID; }},
        {"track 0", [&] { return MP4GetTrackTimeScale(file, 0) == 0; }},
        {"track out of range", [&] { return !MP4WriteSample(file, 99, &byte, 1); }},
        {"sample 0", [&] { return MP4GetSampleSize(file, video, 0) == 0; }},
        {"sample out of range", [&] { return MP4GetSampleTime(file, video, 2) == MP4_INVALID_TIMESTAMP; }},
        {"sync of missing sample", [&] { return MP4GetSampleSync(file, video, 2) == -1; }},
        {"offset of missing sample", [&] { return MP4GetSampleFileOffset(file, audio, 1) == 0; }},
        {"null sample bytes", [&] { return !MP4WriteSample(file, video, nullptr, 4); }},
        {"duration beyond 32 bits", [&] { return !MP4WriteSample(file, video, &byte, 1, 1ull << 32); }},
        {"rendering offset beyond 32 bits", [&] { return !MP4WriteSample(file, video, &byte, 1, 1, 1ull << 40); }},
        {"parameter set on a non-H.264 track", [&] { return !MP4AddH264SequenceParameterSet(file, video, &byte, 1); }},
        {"null parameter set", [&] { return !MP4AddH264PictureParameterSet(file, video, nullptr, 1); }},
        {"null name", [&] { return !MP4SetTrackName(file, video, nullptr); }},
        {"null configuration", [&] { return !MP4SetTrackESConfiguration(file, audio, nullptr, 2); }},
        {"unknown property", [&] { return !MP4GetTrackIntegerProperty(file, audio, "mdia.nothing", &value); }},
        {"property of another kind", [&] { return !MP4GetTrackIntegerProperty(file, video, "mdia.minf.stbl.stsd.*[0].channels", &value); }},
        {"property value too large", [&] { return !MP4SetTrackIntegerProperty(file, audio, "mdia.minf.stbl.stsd.*[0].channels", 70000); }},
        {"null property result", [&] { return !MP4GetTrackIntegerProperty(file, audio, "mdia.mdhd.timeScale", nullptr); }},
        {"null atom name", [&] { return !MP4GetTrackAtomData(file, video, nullptr, &data, &value); }},
        {"null atom output", [&] { return !MP4GetTrackAtomData(file, video, "tkhd", nullptr, &value); }},
        {"time past the end", [&] { return MP4GetSampleIdFromTime(file, video, 1) == MP4_INVALID_SAMPLE_ID; }},
        {"audio profile on garbage", [&] { return !MP4SetAudioProfileLevel(garbage, 1); }},
    };
    for (const auto& [name, refused] : refusals)
        EXPECT_TRUE(refused()) << name;
    // Closing an unknown handle, or the same one twice, must leave the process running and the
    // open file usable.
    MP4Close(garbage, 0);
    MP4Close(closed, 0);
    EXPECT_EQ(MP4GetNumberOfTrackSamples(file, video), 1u);
    MP4Close(file, 0);
}

}  // namespace
