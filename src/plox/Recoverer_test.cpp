/*
 * Crashes real recordings and lays down a synthetic one, runs the recoverer over their data file
 * and backup index, and checks the rebuilt file with FFmpeg, counts and digests. RecovererTest
 * records one crash for the suite and keeps both files in memory; its tests damage copies and
 * recover those from a scratch folder. The parsed dump of the undamaged index tells where records
 * start and how many samples to expect. The QVX2 test also decodes the rebuilt pictures and
 * compares them with the frames drawn. The last test rebuilds a long index, whole and cut, and
 * compares the output with fixed digests.
 */
#include "AACEncoder.h"
#include "AACTrack.h"
#include "BackupRecords.h"
#include "FenwaH263.h"
#include "FileHelpers.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "PLOXHeader.h"
#include "QVX2Track.h"
#include "Recoverer.h"
#include "Writer.h"

#include "BackupIndexDump.h"
#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <vector>

namespace PLOX {
namespace {

using namespace BackupRecords;
using ploxtesting::BackupIndexDump;
using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;
using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 96;

// Three seconds of video and audio, then the process dies with the writer open.
std::shared_ptr<void> recordThenCrash(const std::string& path)
{
    // The name and version given here are searched for in the last 80 bytes of the rebuilt file.
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "7.8"));
    // Video is created before audio, and the tests rely on that order: video is track id 1 and
    // output stream 0, audio is track id 2 and output stream 1.
    auto video = writer->createH264Track(kWidth, kHeight, 15, TrackTagScreen, -1, false);
    const auto format = AudioFormat::create16BitSignedInterleaved(44100, 1);
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 16;
    settings.numChannels = 1;
    settings.sampleRate = 44100;
    auto audio = writer->createAACTrack(format, TrackTagSystemAudio, AACEncoder::create(format, settings));
    // Each pass adds a fifteenth of a second to both tracks: one frame at 15 per second, and 44100
    // / 15 = 2940 audio samples. 45 passes make the three seconds.
    Bytes frame(kWidth * kHeight * 4);
    std::vector<std::int16_t> block(2940);
    for (int i = 0; i < 45; ++i) {
        // The value follows the column and moves by 5 per frame, so successive pictures differ.
        // Sums above 255 wrap in the cast: column 100 of frame 40 gives 300, stored as 44.
        for (std::size_t p = 0; p < frame.size(); ++p)
            frame[p] = static_cast<std::uint8_t>(p / 4 % kWidth + i * 5);
        video->encodeFrame(frame.data(), 1, kPixelFormatBGRA, -1);
        // The largest value is 399 * 50 = 19950, which fits a signed 16-bit sample.
        for (std::size_t s = 0; s < block.size(); ++s)
            block[s] = static_cast<std::int16_t>((s * 37 + i) % 400 * 50);
        // The size is given in bytes: 2940 samples of 2 bytes make 5880.
        audio->writeData(reinterpret_cast<const std::uint8_t*>(block.data()), int(block.size() * 2));
    }
    // Handing the writer back keeps it alive after this function ends, so its destructor does not
    // run on return.
    return writer;
}

// A file that cannot be opened gives an empty vector, just like an empty file, so the tests check
// for absence with std::filesystem::exists instead.
Bytes fileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// Truncates first, so a shorter copy written over a longer one leaves no old bytes at the end.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Keeps the fractions in the order they arrive, so a test can check how many there were and that
// they did not fall.
class ProgressLog : public Recoverer::Observer {
public:
    void recovererProgress(double fraction) override { fractions.push_back(fraction); }
    std::vector<double> fractions;
};

// The stream number is FFmpeg's and counts from 0, while the track ids in the index records start
// at 1.
int packetCount(const std::string& path, int stream)
{
    return int(MediaProbe::packets(path, stream).size());
}

// FFmpeg accepts the file, and decodes it cleanly when it holds any samples.
void expectSound(const std::string& path)
{
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    bool hasSamples = false;
    for (std::size_t s = 0; s < streams.size(); ++s)
        hasSamples = hasSamples || packetCount(path, int(s)) > 0;
    // A rebuild from an index cut before its first sample has nothing to decode, so such a file is
    // only probed.
    if (hasSamples) {
        EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    }
}

// One crashed recording shared by the tests; each works on its own copies.
class RecovererTest : public ::testing::Test {
protected:
    // Runs once for the suite. Tests must leave these statics unchanged, because s_dump describes
    // the record positions in exactly the bytes of s_index.
    static void SetUpTestSuite()
    {
        s_crash = new ScratchFolder;
        ploxtesting::runThenCrash(recordThenCrash, s_crash->file("crashed.plox"));
        s_data = fileBytes(s_crash->file("crashed.plox"));
        s_index = fileBytes(s_crash->file("crashed.plox.bif"));
        s_dump = BackupIndexDump::read(s_crash->file("crashed.plox.bif"));
    }
    static void TearDownTestSuite()
    {
        delete s_crash;
        s_crash = nullptr;
    }

    // Recovers the given data and index; the output path.
    std::string recoverFrom(const Bytes& data, const Bytes& index, bool* result, ProgressLog* progress = nullptr)
    {
        // The counter gives each call its own file names, since some tests call this repeatedly in
        // a loop and would otherwise meet the files of the call before.
        const auto name = "out" + std::to_string(m_count++);
        writeBytes(m_scratch.file(name + ".data"), data);
        writeBytes(m_scratch.file(name + ".bif"), index);
        // The output's own index would be out0.plox.bif, so it cannot be confused with the input
        // index out0.bif.
        const auto output = m_scratch.file(name + ".plox");
        Recoverer recoverer(m_scratch.file(name + ".data"), m_scratch.file(name + ".bif"), output);
        *result = recoverer.recover(progress);
        EXPECT_EQ(fileBytes(m_scratch.file(name + ".data")), data) << "the data file was changed";
        EXPECT_EQ(fileBytes(m_scratch.file(name + ".bif")), index) << "the backup index was changed";
        // The recoverer is still alive at this point, so its destructor cannot be what removes
        // that index.
        EXPECT_FALSE(std::filesystem::exists(output + ".bif")) << "the new file's own index was left behind";
        return output;
    }

    // Byte offset in the index where record number n starts.
    static std::size_t recordStart(std::size_t n)
    {
        // Adds up the sizes of the records before n, so n = 0 gives 0. The offset belongs to the
        // undamaged index and fits a copy only until bytes are inserted or moved in it.
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i)
            at += s_dump.records[i].bytes.size();
        return at;
    }

    static std::size_t firstOfTag(std::uint32_t tag)
    {
        for (std::size_t n = 0; n < s_dump.records.size(); ++n)
            if (s_dump.records[n].tag == tag)
                return recordStart(n);
        // Throwing ends the test with a reason, where returning 0 would aim the damage at the
        // header record.
        throw std::runtime_error("no record of that tag");
    }

    // The number of samples the crash left in the index for one track, which a full rebuild has to
    // reach.
    static std::size_t sampleRecordCount(std::uint32_t trackId) { return s_dump.withTag(kSampleTag, trackId).size(); }

    static ScratchFolder* s_crash;
    static Bytes s_data;
    static Bytes s_index;
    static BackupIndexDump s_dump;
    // GoogleTest builds a new fixture object for each test, so the folder and the counter start
    // afresh while the statics persist.
    ScratchFolder m_scratch;
    int m_count = 0;
};

ScratchFolder* RecovererTest::s_crash = nullptr;
Bytes RecovererTest::s_data;
Bytes RecovererTest::s_index;
BackupIndexDump RecovererTest::s_dump;

TEST_F(RecovererTest, RebuildsEveryIndexedSampleIntoAFileFFmpegPlays)
{
    // Without these floors, a recording that lost nearly everything in the crash would still match
    // its own index and prove little.
    ASSERT_GT(sampleRecordCount(1), 15u);
    ASSERT_GT(sampleRecordCount(2), 40u);
    bool result = false;
    ProgressLog progress;
    const auto output = recoverFrom(s_data, s_index, &result, &progress);
    ASSERT_TRUE(result);
    EXPECT_EQ(MediaProbe::probeErrors(output), "");
    EXPECT_EQ(MediaProbe::decodeErrors(output), "");
    EXPECT_EQ(packetCount(output, 0), int(sampleRecordCount(1)));
    EXPECT_EQ(packetCount(output, 1), int(sampleRecordCount(2)));

    // The creator atom at the end names the crashed recording's creator.
    const Bytes rebuilt = fileBytes(output);
    // An MP4 atom starts with a 4-byte size followed by its 4-byte type, so the type is read at
    // byte 4 of the tail.
    const std::string tail(rebuilt.end() - 80, rebuilt.end());
    EXPECT_EQ(tail.substr(4, 4), "QVXR");
    EXPECT_NE(tail.find("Vorlesk"), std::string::npos);
    EXPECT_NE(tail.find("7.8"), std::string::npos);

    // One report is expected for each whole record, and one more when the index ends in a partial
    // record. The last has to be exactly 1, even if the end was a partial one.
    ASSERT_EQ(progress.fractions.size(), s_dump.records.size() + (s_dump.trailingBytes ? 1 : 0));
    EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));
    EXPECT_DOUBLE_EQ(progress.fractions.back(), 1.0);
}

// Whatever a crash cuts off, the rest is rebuilt into a sound file.
TEST_F(RecovererTest, IndexCutAnywhereGivesASoundFileOfTheWholeRecordsBefore)
{
    const std::size_t records = s_dump.records.size();
    // Record 0 is the header, so cutting at record 1 leaves the header alone and cutting at record
    // 2 adds the first track record. The later cuts fall among the rest of the index.
    for (const std::size_t record : {std::size_t{1}, std::size_t{2}, std::size_t{4}, records / 3, records / 2,
                                     records - 1}) {
        // An extra of 0 ends the index on a record boundary; 5 leaves the 4-byte tag of the next
        // record and one byte more. For record 1 the cuts are at bytes 72 and 77.
        for (const std::size_t extra : {std::size_t{0}, std::size_t{5}}) {
            const std::size_t cut = recordStart(record) + extra;
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            bool result = false;
            const auto output = recoverFrom(s_data, Bytes(s_index.begin(), s_index.begin() + long(cut)), &result);
            ASSERT_TRUE(result);
            expectSound(output);
        }
    }
}

// The function edits the copies in place, and the name appears in the trace of a failed check.
struct DamageCase {
    const char* name;
    std::function<void(Bytes& data, Bytes& index)> damage;
    // Samples of the video and the audio track expected in the output; -1: any.
    int videoSamples;
    int audioSamples;
};

// Counts from 0 and counts sample records only, because n-- runs only when the tag matches. With n
// = 10, ten sample records are passed and the offset of the eleventh is returned.
std::size_t nthSampleRecord(const BackupIndexDump& dump, std::size_t n)
{
    std::size_t at = 0;
    for (const auto& record : dump.records) {
        if (record.tag == kSampleTag && n-- == 0)
            return at;
        at += record.bytes.size();
    }
    throw std::runtime_error("no such sample record");
}

// A damaged index is rebuilt as far as it is sound, never read past.
TEST_F(RecovererTest, DamagedIndexOrDataIsRecoveredAsFarAsItIsSound)
{
    // The cases below use these positions in a sample record: track id at byte 4, offset in the
    // data file at byte 8, size at byte 16.
    const std::size_t tenth = nthSampleRecord(s_dump, 10);
    const std::size_t firstSample = nthSampleRecord(s_dump, 0);
    // The overlong parameter set is expected to leave no samples at all, which holds only if that
    // record comes before the first sample.
    ASSERT_LT(firstOfTag(kSequenceParameterSetTag), firstSample);
    // The parameter type makes each stored value 64 bits wide, whatever integer type a case
    // passes, to match the offset and size fields.
    const auto store64 = [](Bytes& bytes, std::size_t at, std::uint64_t value) { storeLittleEndian(&bytes[at], value); };
    // An offset of ~0ull - 3 is 2^64 - 4, so adding a size wraps: with size 100 the sum is 96,
    // which looks as if it lay inside the file. The header record takes 72 bytes and the video
    // track record after it 32, with the codec at its byte 8. The rotation by 72 puts the video
    // record in front of the header; video is then expected to have no samples while audio keeps
    // all of its own.
    const DamageCase cases[] = {
        {"sample size past the data file", [&](Bytes&, Bytes& i) { store64(i, tenth + 16, s_data.size()); }, -1, -1},
        {"sample size of 2^64-1", [&](Bytes&, Bytes& i) { store64(i, tenth + 16, ~0ull); }, -1, -1},
        {"sample offset past the data file", [&](Bytes&, Bytes& i) { store64(i, tenth + 8, ~0ull - 3); }, -1, -1},
        {"data file cut in half", [&](Bytes& d, Bytes&) { d.resize(d.size() / 2); }, -1, -1},
        {"data file empty", [&](Bytes& d, Bytes&) { d.clear(); }, 0, 0},
        {"sample for a track never announced", [&](Bytes&, Bytes& i) { storeLittleEndian(&i[tenth + 4], 77u); },
         -1, -1},
        {"parameter set longer than the index",
         [&](Bytes&, Bytes& i) { storeLittleEndian(&i[firstOfTag(kSequenceParameterSetTag) + 8], 0xFFFFFFF0u); },
         0, 0},
        {"header twice", [&](Bytes&, Bytes& i) { i.insert(i.begin() + long(firstSample), i.begin(), i.begin() + 72); },
         int(sampleRecordCount(1)), int(sampleRecordCount(2))},
        {"track record before the header",
         [&](Bytes&, Bytes& i) { std::rotate(i.begin(), i.begin() + 72, i.begin() + 72 + 32); }, 0,
         int(sampleRecordCount(2))},
        {"video record of an unknown codec", [&](Bytes&, Bytes& i) { storeLittleEndian(&i[72 + 8], 0x12345678u); },
         0, int(sampleRecordCount(2))},
    };
    for (const auto& damageCase : cases) {
        SCOPED_TRACE(damageCase.name);
        // Fresh copies in each round keep the damage of one case out of the next.
        Bytes data = s_data;
        Bytes index = s_index;
        damageCase.damage(data, index);
        bool result = false;
        const auto output = recoverFrom(data, index, &result);
        // Even the empty data file has to give true: it can be opened, and only an empty index
        // counts as nothing to recover.
        ASSERT_TRUE(result);
        expectSound(output);
        const auto streams = MediaProbe::streams(output);
        // Only streams present in the output are compared, so an expected 0 is met both by a track
        // left out and by one without packets.
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const int expected = streams[s].at("codec_type") == "video" ? damageCase.videoSamples
                                                                         : damageCase.audioSamples;
            if (expected >= 0) {
                EXPECT_EQ(packetCount(output, int(s)), expected) << streams[s].at("codec_type");
            }
        }
    }
}

TEST_F(RecovererTest, UnknownTagStopsWithAClosedFileOfTheRecordsBefore)
{
    Bytes index = s_index;
    const std::size_t tenth = nthSampleRecord(s_dump, 10);
    // The tag is the first field of a record, so this turns the eleventh sample record into one of
    // an unknown kind.
    storeLittleEndian(&index[tenth], fourBytes("junk"));
    const auto name = m_scratch.file("tagged");
    writeBytes(name + ".bif", index);
    writeBytes(name + ".data", s_data);
    // Declared outside the try block, so it still exists when the output is checked; the file must
    // have been closed by the time the exception arrived, not by the destructor.
    Recoverer recoverer(name + ".data", name + ".bif", name + ".plox");
    try {
        recoverer.recover(nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unrecognized tag");
    }
    expectSound(name + ".plox");
    // Ten sample records come before the changed one, and both tracks together must hold exactly
    // those.
    EXPECT_EQ(packetCount(name + ".plox", 0) + packetCount(name + ".plox", 1), 10);
}

TEST_F(RecovererTest, RefusesMissingOrEmptyInputsAndNeverOverwritesThem)
{
    // Starts as true so that the check below cannot pass on the initial value.
    bool result = true;
    const auto emptyOutput = recoverFrom(s_data, {}, &result);
    EXPECT_FALSE(result);
    EXPECT_FALSE(std::filesystem::exists(emptyOutput));

    Recoverer missing(m_scratch.file("none.data"), m_scratch.file("none.bif"), m_scratch.file("none.plox"));
    EXPECT_FALSE(missing.recover(nullptr));
    EXPECT_FALSE(std::filesystem::exists(m_scratch.file("none.plox")));

    const auto data = m_scratch.file("same.data");
    writeBytes(data, s_data);
    writeBytes(m_scratch.file("same.bif"), s_index);
    // The output path is the data path here. The refusal has to come before the output is opened
    // for writing, or the crashed recording itself would be overwritten.
    Recoverer ontoItself(data, m_scratch.file("same.bif"), data);
    EXPECT_THROW(ontoItself.recover(nullptr), std::runtime_error);
    EXPECT_EQ(fileBytes(data), s_data);
}

// A crash inside the header record still leaves the creator to rebuild an empty file.
TEST_F(RecovererTest, HeaderOnlyOrCutHeaderGivesAnEmptyClosedFile)
{
    // 72 bytes are the whole header record, 30 end inside it and 4 leave only its tag.
    for (const std::size_t length : {std::size_t{72}, std::size_t{30}, std::size_t{4}}) {
        SCOPED_TRACE(length);
        bool result = false;
        const auto output = recoverFrom(s_data, Bytes(s_index.begin(), s_index.begin() + long(length)), &result);
        EXPECT_TRUE(result);
        EXPECT_EQ(MediaProbe::probeErrors(output), "");
        EXPECT_TRUE(MediaProbe::streams(output).empty());
    }
}

constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;
// Frame durations count in units of 1/12 second.
constexpr std::uint32_t kScreenTimeScale = 12;

// Depends on the index alone, so the test can draw frame f again to compare it. Values run from 30
// to 219; column 10 of frame 1 gives 30 + (20 + 9) % 190 = 59, the same in all four bytes of the
// pixel.
Bytes screenFrame(int index)
{
    Bytes frame(kScreenWidth * kScreenHeight * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(30 + (i / 4 % kScreenWidth * 2 + index * 9) % 190);
    return frame;
}

std::shared_ptr<void> recordScreenAsQVX2ThenCrash(const std::string& path)
{
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1.0.0.0"));
    auto track = writer->createQVX2Track(kScreenWidth, kScreenHeight, kScreenTimeScale, TrackTagScreen);
    // Durations alternate between 1 and 2 periods, 45 in all or 3.75 seconds, so a rebuild giving
    // every frame the same duration would be caught.
    for (int f = 0; f < 30; ++f)
        track->encodeFrame(screenFrame(f).data(), f % 2 + 1, kPixelFormatBGRA, -1);
    return writer;
}

// A screen recorded in the screen codec comes back with its time scale, durations and
// pictures; a time scale no track can have is refused.
TEST(RecovererQVX2Test, RebuildsTheScreenCodecTrackWithItsFramesAndTimes)
{
    ScratchFolder scratch;
    const auto crashed = scratch.file("crashed.plox");
    ploxtesting::runThenCrash(recordScreenAsQVX2ThenCrash, crashed);
    const auto output = scratch.file("rebuilt.plox");
    Recoverer recoverer(crashed, crashed + ".bif", output);
    ASSERT_TRUE(recoverer.recover(nullptr));

    const auto streams = MediaProbe::streams(output);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_tag_string"), "qvx2");
    EXPECT_EQ(streams[0].at("width"), std::to_string(kScreenWidth));
    EXPECT_EQ(streams[0].at("time_base"), "1/" + std::to_string(kScreenTimeScale));
    // Samples reach the index chunk by chunk (a second each), so a crash loses the last chunk.
    const auto packets = MediaProbe::packets(output, 0);
    // The expected count comes from the crashed index, not from the 30 frames encoded.
    ASSERT_EQ(packets.size(), BackupIndexDump::read(crashed + ".bif").withTag(kSampleTag, 1).size());
    ASSERT_GE(packets.size(), 10u);
    // Copies the samples out back to back with nothing between them, so the packet sizes are
    // needed to tell where each one starts.
    const std::string data = ploxtesting::runCommand("ffmpeg -v error -i '" + output + "' -map 0:v:0 -c copy -f data -");
    FenwaH263 decoder(2, 8, true);
    decoder.init(kScreenWidth, kScreenHeight, kScreenWidth * 4, ::kPixelFormatBGRA);
    std::size_t at = 0;
    for (std::size_t f = 0; f < packets.size(); ++f) {
        EXPECT_EQ(packets[f].at("duration"), std::to_string(f % 2 + 1));
        // K marks a key frame, which each packet of this track has to be.
        EXPECT_EQ(packets[f].at("flags").substr(0, 1), "K");
        const std::size_t size = std::stoul(packets[f].at("size"));
        // Keeps the decoder from reading past the extracted bytes if the packet sizes add up to
        // more.
        ASSERT_LE(at + size, data.size());
        Bytes picture(kScreenWidth * kScreenHeight * 4);
        ASSERT_EQ(decoder.tryDecompressFrame(reinterpret_cast<const std::uint8_t*>(data.data()) + at, size,
                                             picture.data(), picture.size()),
                  0);
        at += size;
        const Bytes original = screenFrame(int(f));
        double squared = 0;
        // The fourth byte of each BGRA pixel, alpha, is left out of the sum but counted in the
        // division. The limit of 4.0 therefore allows a mean squared error of about 5.33 per
        // colour byte.
        for (std::size_t i = 0; i < picture.size(); ++i)
            if (i % 4 != 3)
                squared += std::pow(double(picture[i]) - original[i], 2);
        EXPECT_LT(squared / double(picture.size()), 4.0) << "frame " << f;
    }

    Bytes index = fileBytes(crashed + ".bif");
    // A track's time scale is a 32-bit unsigned number: -5 and NaN have no such value, 1e20 is far
    // above 4294967295, and 0 gives no unit of time. The recovery still returns true but leaves
    // the track out.
    for (const double timeScale : {0.0, -5.0, std::nan(""), 1e20}) {
        SCOPED_TRACE(timeScale);
        // The video track record follows the header record directly and holds its time scale as a
        // double at byte 24. Each round overwrites the value of the round before.
        storeLittleEndian(&index[kHeaderRecordSize + 24], timeScale);
        writeBytes(scratch.file("damaged.bif"), index);
        // Removes the result of the previous round, so that it cannot be taken for the new one.
        std::filesystem::remove(scratch.file("damaged.plox"));
        Recoverer damaged(crashed, scratch.file("damaged.bif"), scratch.file("damaged.plox"));
        ASSERT_TRUE(damaged.recover(nullptr));
        EXPECT_TRUE(MediaProbe::streams(scratch.file("damaged.plox")).empty());
    }
}

// A long synthetic recording, written as a recorder lays it down: samples of
// many sizes, a parameter set in mid-stream and a jump back in the data file.
void writeLongCrashedRecording(const std::string& dataPath, const std::string& indexPath)
{
    Bytes data;
    Bytes index;
    const auto append = [&index](const auto& record) { index.insert(index.end(), record.begin(), record.end()); };
    std::array<unsigned char, kHeaderRecordSize> header{};
    // The tag fills bytes 0 to 3 and the PLOXHeader bytes start at 8; bytes 4 to 7 stay zero.
    storeLittleEndian(&header[0], kHeaderTag);
    PLOXHeader{PLOXHeader::kCurrentVersion, CreatorAttributes("Vorlesk", "2.1")}.toBytes(&header[8]);
    append(header);
    append(videoTrackRecord(1, kH264Codec, TrackTagScreen, 320, 180, 15));
    const auto format = AudioFormat::create32BitFloatInterleaved(48000, 2);
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 32;
    settings.numChannels = 2;
    settings.sampleRate = 48000;
    append(audioTrackRecord(2, TrackTagSystemAudio, format, settings));
    // Writes a fixed head with the tag, track id 1 and the byte count, then the bytes themselves.
    // Both parts form one record, so nothing may be appended between them.
    const auto appendParameterSet = [&](std::uint32_t tag, const Bytes& bytes) {
        std::array<unsigned char, kParameterSetHeadSize> head{};
        storeLittleEndian(&head[0], tag);
        storeLittleEndian(&head[4], 1u);
        storeLittleEndian(&head[8], std::uint32_t(bytes.size()));
        append(head);
        append(bytes);
    };
    appendParameterSet(kSequenceParameterSetTag, {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84});
    appendParameterSet(kPictureParameterSetTag, {0x68, 0xCE, 0x3C, 0x80});
    // Every third sample is video, which makes 8667 video and 17333 audio samples.
    for (std::uint32_t n = 0; n < 26000; ++n) {
        const bool video = n % 3 == 0;
        // Sizes run from 1 to 300 in a scattered order: samples 0, 1 and 2 take 1, 120 and 239
        // bytes.
        const std::uint64_t size = 1 + (n * 7919u) % 300;
        // Sample 20000, an audio one, points back to byte 64. Its own bytes are still appended
        // below, so the next sample continues from the end of the data.
        const std::uint64_t offset = n == 20000 ? 64 : data.size();
        for (std::uint64_t b = 0; b < size; ++b)
            data.push_back(static_cast<unsigned char>(n * 31 + b));
        // The last field is 1 when n is a multiple of 45. Such an n is also a multiple of 3, so
        // this marks every fifteenth video sample and no audio sample.
        append(sampleRecord({video ? 1u : 2u, offset, size, video ? 1000u + n % 3 : 1024u,
                             video ? std::uint64_t(n % 5) * 1000 : 0, std::int32_t(n % 45 == 0)}));
        // Comes right after a video sample, as 9000 is a multiple of 3, and differs from the first
        // picture parameter set only in its last byte.
        if (n == 9000)
            appendParameterSet(kPictureParameterSetTag, {0x68, 0xCE, 0x3C, 0x81});
    }
    writeBytes(dataPath, data);
    writeBytes(indexPath, index);
}

// The file's bytes with the creation and modification times of the movie,
// its tracks and their media set to zero: all that differs between two
// rebuilds of the same index.
Bytes withoutTimes(Bytes bytes)
{
    for (const std::string box : {"mvhd", "tkhd", "mdhd"}) {
        // The iterator stands on the box type, not on the size before it, and the search goes on 4
        // bytes later so that it does not find the same box again.
        for (auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end()); at != bytes.end();
             at = std::search(at + 4, bytes.end(), box.begin(), box.end())) {
            // One version byte and three flag bytes follow the type, so the two times start at
            // byte 8. They take 8 bytes each in version 1 and 4 bytes each in version 0, hence 16
            // or 8 to clear.
            const std::size_t version = at[4];
            std::fill(at + 8, at + 8 + (version == 1 ? 16 : 8), 0);
        }
    }
    return bytes;
}

std::string sha256(const Bytes& bytes)
{
    // The context comes from FFmpeg's allocator, so av_free has to release it rather than delete.
    std::unique_ptr<AVSHA, decltype(&av_free)> sha(av_sha_alloc(), &av_free);
    av_sha_init(sha.get(), 256);
    av_sha_update(sha.get(), bytes.data(), bytes.size());
    std::array<std::uint8_t, 32> digest{};
    av_sha_final(sha.get(), digest.data());
    std::ostringstream hex;
    // The width applies to one output only and is set again for each byte; the cast prints a
    // number instead of a character. Byte 10 becomes "0a".
    for (const std::uint8_t byte : digest)
        hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    return hex.str();
}

// What the recoverer writes for an index, whole or cut inside a record, is
// pinned: a faster way of reading the index must not change a single byte.
TEST(RecovererBytesTest, RebuildsTheSameBytesForTheSameIndex)
{
    ScratchFolder scratch;
    writeLongCrashedRecording(scratch.file("long.data"), scratch.file("long.bif"));
    const Bytes index = fileBytes(scratch.file("long.bif"));
    // Taking off 20 bytes cuts into the last sample record, whose size field alone reaches byte
    // 24. The third case ends 3 bytes into the 10 of the first parameter set, before any sample.
    // The last keeps 1048578 bytes, two more than a mebibyte.
    const struct {
        std::size_t indexBytes;
        const char* digest;
    } cases[] = {
        {index.size(), "470b47a431ad89c3f64b2d3684d1b7317164644a1065b129943533eacff8b603"},
        {index.size() - 20, "7c35057af0175c434af6e83931d54039e00afc73d4153bcdfbb427a18344e5f4"},
        {kHeaderRecordSize + kVideoTrackRecordSize + kAudioTrackRecordSize + kParameterSetHeadSize + 3,
         "276a21297176b3dd8fc87b42e36c9dc3656ad733f61ffde8c50270bdae8f9919"},
        {(1u << 20) + 2, "63256216a4f1c8969dc5bd0de886aa8300b467d7a2637689d3e29ccf43e6e9b1"},
    };
    for (const auto& cut : cases) {
        SCOPED_TRACE("index cut to " + std::to_string(cut.indexBytes) + " bytes");
        writeBytes(scratch.file("cut.bif"), Bytes(index.begin(), index.begin() + long(cut.indexBytes)));
        std::filesystem::remove(scratch.file("cut.plox"));
        Recoverer recoverer(scratch.file("long.data"), scratch.file("cut.bif"), scratch.file("cut.plox"));
        ASSERT_TRUE(recoverer.recover(nullptr));
        // The digest covers everything but the times, so a change in how the writer or its tracks
        // lay out the file shows here too.
        EXPECT_EQ(sha256(withoutTimes(fileBytes(scratch.file("cut.plox")))), cut.digest);
    }
}

} // namespace
} // namespace PLOX
