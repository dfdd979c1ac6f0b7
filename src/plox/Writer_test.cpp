/*
 * Records small movies through Writer into a scratch folder and judges them from outside: FFmpeg
 * probes and decodes the files, raw bytes are compared at fixed offsets, and the backup index is
 * read back where closing fails. The usual path is to create a writer, make its tracks, feed them
 * raw frames and PCM, close the writer and then probe the file; the order matters because the
 * movie header is written at close. Expected video durations rest on one convention: a frame
 * period lasts 1000 units of a time scale that is 1000 times the frame rate.
 */
#include "AACEncoder.h"
#include "AACTrack.h"
#include "BackupRecords.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Recoverer.h"
#include "Writer.h"

#include "BackupIndexDump.h"
#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <sys/resource.h>
#include <vector>

namespace PLOX {
namespace {

using ploxtesting::MediaProbe;
using ploxtesting::ScratchFolder;

// Reads the whole file through stream iterators; the empty braces become the end-of-stream
// iterator. A file that does not open yields an empty vector, so the size has to be checked before
// indexing.
std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

bool contains(const std::vector<unsigned char>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// All four bytes of a pixel, alpha included, get the same value, and rows have no padding. The
// cast comes first so that the product is taken in size_t; 321 by 241 gives 309444 bytes.
std::vector<std::uint8_t> grayFrame(std::uint32_t width, std::uint32_t height, std::uint8_t shade)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, shade);
}

// PCM and AAC settings agree on 44100 Hz and one channel, so no resampling is asked for. A sample
// takes 2 bytes, which makes one second of input 88200 bytes.
std::shared_ptr<AACTrack> addMonoAudio(Writer& writer)
{
    const auto format = AudioFormat::create16BitSignedInterleaved(44100, 1);
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.numChannels = 1;
    settings.sampleRate = 44100;
    return writer.createAACTrack(format, TrackTagSystemAudio, AACEncoder::create(format, settings));
}

TEST(Writer, EmptyRecordingIsAnMp4FileEndingInOneCreatorAtom)
{
    ScratchFolder scratch;
    const auto path = scratch.file("empty.plox");
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "4.5.6"));
    EXPECT_TRUE(std::filesystem::exists(path + ".bif"));
    writer->close();
    // The size is taken between the two closes. The first close invalidates the MP4 handle and the
    // second returns on seeing that, so the 80-byte atom is not appended twice.
    const auto closedSize = std::filesystem::file_size(path);
    writer->close();
    writer.reset();

    EXPECT_EQ(std::filesystem::file_size(path), closedSize) << "a second close appended again";
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));
    EXPECT_EQ(MediaProbe::probeErrors(path), "");

    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 80u);
    const std::vector<unsigned char> atom(bytes.end() - 80, bytes.end());
    // A 32-bit size of 1 tells an MP4 reader that the real size follows the type as a 64-bit
    // big-endian number, here 80. The last eight bytes are the start of the 64-byte header at
    // offset 16.
    const std::vector<unsigned char> head{0, 0, 0, 1, 'Q', 'V', 'X', 'R', 0, 0, 0, 0, 0, 0, 0, 80,
                                          1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), atom.begin()));
    // The header begins at offset 16, so these texts lie 8, 28 and 44 bytes into it. The first two
    // are read up to their terminating zero, the last over three characters alone.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&atom[24])), "Vorlesk");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&atom[44])), "4.5.6");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&atom[60]), 3), "Mac");
}

TEST(Writer, RefusesAFileItCannotCreate)
{
    // The folder does not exist, so no descriptor is opened and the MP4 handle keeps its invalid
    // value. The constructor throws before it comes to create a backup index.
    try {
        Writer::create("/nonexistent-folder/recording.plox", CreatorAttributes("Vorlesk", "1"));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "MP4Create failed");
    }
}

// One writer takes the cases in turn, the accepted one last, which shows that a refused track
// leaves the writer able to make another.
TEST(Writer, RefusesFramesLargerThanH264AllowsAndStaysUsable)
{
    ScratchFolder scratch;
    auto writer = Writer::create(scratch.file("sizes.plox"), CreatorAttributes("Vorlesk", "1"));
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool accepted;
    };
    // 4096 by 2304 is 9437184 pixels, or 36864 macroblocks of 16 by 16, and is accepted; one more
    // row is too much.
    const Case cases[] = {
        {4096, 2305, false},
        {65536, 65536, false}, // the area wraps to 0 in 32 bits
        {4096, 2304, true},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(writer->createH264Track(c.width, c.height, 15, TrackTagScreen, -1, false));
            continue;
        }
        try {
            writer->createH264Track(c.width, c.height, 15, TrackTagScreen, -1, false);
            ADD_FAILURE() << c.width << "x" << c.height << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "createH264Track: Requested dimensions exceed maximum H.264 frame size");
        }
    }
    // The accepted track got no frames, so this also covers closing a movie whose track is empty.
    writer->close();
    EXPECT_EQ(MediaProbe::probeErrors(scratch.file("sizes.plox")), "");
}

// Frames of several periods, an odd frame size, audio beside the video: what
// the recorder writes, checked by FFmpeg.
TEST(Writer, WritesVideoAndAudioThatFFmpegPlays)
{
    ScratchFolder scratch;
    const auto path = scratch.file("recording.plox");
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
    auto video = writer->createH264Track(321, 241, 15, TrackTagScreen, -1, false);
    auto audio = addMonoAudio(*writer);
    EXPECT_EQ(video->timeScale(), 15000u);

    // The periods add up to 8, so the five frames cover 8/15 of a second. At 1000 units a period,
    // the durations read back below must be 1000, 1000, 3000, 1000 and 2000.
    const std::vector<std::uint32_t> framePeriods = {1, 1, 3, 1, 2};
    for (std::size_t i = 0; i < framePeriods.size(); ++i) {
        const auto frame = grayFrame(321, 241, static_cast<std::uint8_t>(40 * i));
        // The row length is that of the odd-width source, 1284 bytes, although the stream comes
        // out 320 pixels wide; one taken from the encoded width would shear the picture.
        video->encodeFrame(frame.data(), framePeriods[i], kPixelFormatBGRA, 321 * 4);
    }
    const std::vector<std::uint8_t> silence(44100 * 2, 0);
    audio->writeData(silence.data(), static_cast<int>(silence.size()));
    // Read back from the movie by track id, which has to happen before the close invalidates the
    // handle. A video track and an id without a track both give NoAudio.
    EXPECT_EQ(AudioFormat::createAudioFormat(writer->mp4v2FileHandle(), audio->trackId()),
              AudioFormat(44100, 1, 16, false, false));
    EXPECT_EQ(AudioFormat::createAudioFormat(writer->mp4v2FileHandle(), video->trackId()), NoAudio);
    EXPECT_EQ(AudioFormat::createAudioFormat(writer->mp4v2FileHandle(), 99), NoAudio);
    writer->close();
    EXPECT_EQ(video->duration(), 0.0) << "a closed track reports nothing";
    // The index goes with the last of the writer and its tracks.
    writer.reset();
    video.reset();
    EXPECT_TRUE(std::filesystem::exists(path + ".bif"));
    audio.reset();
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));

    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), "320");
    EXPECT_EQ(streams[0].at("height"), "240");
    EXPECT_EQ(streams[0].at("time_base"), "1/15000");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("sample_rate"), "44100");
    EXPECT_EQ(streams[1].at("channels"), "1");

    std::vector<std::string> videoDurations;
    for (const auto& packet : MediaProbe::packets(path, 0))
        videoDurations.push_back(packet.at("duration"));
    EXPECT_EQ(videoDurations, (std::vector<std::string>{"1000", "1000", "3000", "1000", "2000"}));
    const auto audioPackets = MediaProbe::packets(path, 1);
    // One second is 44100 samples, which fill 43 packets of 1024 with 68 samples left over. The
    // bound is open upwards because an encoder may add packets for its delay and for the tail.
    EXPECT_GE(audioPackets.size(), 43u);
    for (const auto& packet : audioPackets)
        EXPECT_EQ(packet.at("duration"), "1024");

    const auto bytes = fileBytes(path);
    EXPECT_TRUE(contains(bytes, "name100")) << "screen track not named by its tag";
    EXPECT_TRUE(contains(bytes, "name102")) << "audio track not named by its tag";
}

// The disk fills up while the recording closes: the caller learns of it,
// and the backup index stays to rebuild every sample that reached the file.
TEST(Writer, FullDiskAtCloseIsReportedAndKeepsTheBackupIndexForTheRecoverer)
{
    ScratchFolder scratch;
    const auto path = scratch.file("full.plox");
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
    auto video = writer->createH264Track(64, 64, 15, TrackTagScreen, -1, false);
    auto audio = addMonoAudio(*writer);
    // At 15 fps, 40 frames last about 2.7 seconds, well past the first second, whose chunk is
    // expected to be in the file before the limit is set.
    for (int frame = 0; frame < 40; ++frame) {
        const auto pixels = grayFrame(64, 64, static_cast<std::uint8_t>(frame * 6));
        video->encodeFrame(pixels.data(), 1, kPixelFormatBGRA, -1);
    }
    const std::vector<std::uint8_t> silence(44100 * 2 * 3, 0);
    audio->writeData(silence.data(), static_cast<int>(silence.size()));

    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. When the signal
    // is ignored, the write fails with an error instead, as it would on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit full = previous;
    // With the soft limit at the present size, existing bytes can be rewritten but the file cannot
    // grow. The hard limit is left alone, so the soft one can be raised again.
    full.rlim_cur = std::filesystem::file_size(path);
    setrlimit(RLIMIT_FSIZE, &full);
    EXPECT_THROW(writer->close(), std::runtime_error);
    // The limit holds for the whole process and would stop the recoverer's output too, so it is
    // lifted before the recovery.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_NO_THROW(writer->close()) << "a second close does nothing";
    // The index normally goes with the last of these three, so finding it afterwards shows that
    // the failed close asked to keep it.
    writer.reset();
    video.reset();
    audio.reset();
    ASSERT_TRUE(std::filesystem::exists(path + ".bif"));

    const auto index = ploxtesting::BackupIndexDump::read(path + ".bif");
    // The video track was created first and has id 1; the audio track has id 2.
    const auto videoSamples = index.withTag(BackupRecords::kSampleTag, 1).size();
    const auto audioSamples = index.withTag(BackupRecords::kSampleTag, 2).size();
    EXPECT_GE(videoSamples, 15u) << "the first second's chunk reached the file before the disk was full";
    EXPECT_GE(audioSamples, 43u);
    const auto recovered = scratch.file("recovered.plox");
    ASSERT_TRUE(Recoverer(path, path + ".bif", recovered).recover(nullptr));
    EXPECT_EQ(MediaProbe::probeErrors(recovered), "");
    EXPECT_EQ(MediaProbe::decodeErrors(recovered), "");
    const auto streams = MediaProbe::streams(recovered);
    ASSERT_EQ(streams.size(), 2u);
    // Neither more nor fewer: the recovered movie has to hold exactly as many samples as the index
    // lists.
    EXPECT_EQ(streams[0].at("nb_frames"), std::to_string(videoSamples));
    EXPECT_EQ(streams[1].at("nb_frames"), std::to_string(audioSamples));
}

// The track plays at the rate its settings ask for, whatever the rate of the
// PCM it is given: two seconds of PCM are two seconds of sound.
TEST(Writer, AudioTrackResamplesPcmToTheRateItsSettingsAsk)
{
    // The settings ask for the requested rate, and the encoder settles on the produced one. They
    // differ in the last case, as AAC rates end at 96000 Hz.
    struct Case {
        AudioFormat format;
        std::uint32_t requested;
        std::uint32_t produced;
    };
    const Case cases[] = {
        {AudioFormat::create16BitSignedInterleaved(44100, 1), 48000, 48000},
        {AudioFormat::create32BitFloatInterleaved(48000, 2), 44100, 44100},
        {AudioFormat::create16BitSignedInterleaved(44100, 1), 192000, 96000},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        const auto path = scratch.file("resampled.plox");
        auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
        AACSettings settings;
        settings.objectType = AACSettings::kObjectTypeLC;
        settings.numChannels = static_cast<std::uint8_t>(c.format.numChannels());
        settings.sampleRate = c.requested;
        const auto encoder = AACEncoder::create(c.format, settings);
        EXPECT_EQ(encoder->aacSettings().sampleRate, c.produced);
        auto audio = writer->createAACTrack(c.format, TrackTagSystemAudio, encoder);
        const std::vector<std::uint8_t> pcm(static_cast<std::size_t>(c.format.sampleRate()) * 2 *
                                                c.format.blockSize(),
                                            0);
        // Pieces hold 4410 sample frames, and the last is cut to what is left: two seconds at
        // 48000 Hz make 21 full pieces and one of 3390 frames.
        for (std::size_t at = 0; at < pcm.size(); at += 4410 * c.format.blockSize())
            audio->writeData(pcm.data() + at, static_cast<int>(std::min<std::size_t>(4410 * c.format.blockSize(),
                                                                                     pcm.size() - at)));
        writer->close();
        EXPECT_EQ(MediaProbe::decodeErrors(path), "");
        const auto streams = MediaProbe::streams(path);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("sample_rate"), std::to_string(c.produced));
        // 50 ms leaves room for about two AAC packets at 44100 Hz. Playing 44100 Hz samples at
        // 48000 Hz would be off by 0.16 s and fail.
        EXPECT_NEAR(std::stod(streams[0].at("duration")), 2.0, 0.05) << c.requested << " Hz";
    }
}

// Capture delivers each input on its own thread, and makes audio tracks on
// their first event while video is already being written.
TEST(Writer, TracksFedFromSeveralThreadsAtOnce)
{
    ScratchFolder scratch;
    const auto path = scratch.file("threads.plox");
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
    auto video = writer->createH264Track(160, 120, 15, TrackTagScreen, -1, false);
    std::thread videoThread([&] {
        for (int i = 0; i < 45; ++i) {
            const auto frame = grayFrame(160, 120, static_cast<std::uint8_t>(i * 5));
            video->encodeFrame(frame.data(), 1, kPixelFormatBGRA, -1);
        }
    });
    // The track is created inside this thread, so adding a track overlaps with encoding. The video
    // track exists before both threads start, which makes it stream 0.
    std::thread audioThread([&] {
        auto audio = addMonoAudio(*writer);
        // 882 bytes are 441 samples, or 10 ms. 300 blocks give 132300 samples, which fill 129
        // packets of 1024, hence the lower bound below.
        const std::vector<std::uint8_t> block(882, 0);
        for (int i = 0; i < 300; ++i)
            audio->writeData(block.data(), static_cast<int>(block.size()));
    });
    videoThread.join();
    audioThread.join();
    writer->close();

    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    EXPECT_EQ(MediaProbe::packets(path, 0).size(), 45u);
    EXPECT_GE(MediaProbe::packets(path, 1).size(), 129u);
}

// Screen frames come as BGRA; camera frames in the layouts the camera
// delivers, named by their four-character codes.
TEST(Writer, EncodesEveryPixelLayoutCaptureDelivers)
{
    struct Case {
        const char* name;
        std::uint32_t pixelFormat;
        std::vector<std::uint8_t> redPixel; // two pixels' worth for 4:2:2
        int bytesPerPixel;
    };
    // The byte sequences stand for the same red, so one set of limits judges them all.
    const Case cases[] = {
        {"BGRA", kPixelFormatBGRA, {0, 0, 255, 255}, 4},
        {"ARGB", kPixelFormatARGB, {255, 255, 0, 0}, 4},
        {"YVYU", kPixelFormatYVYU, {90, 81, 240, 81}, 2},
    };
    constexpr std::uint32_t kSide = 64;
    for (const auto& c : cases) {
        ScratchFolder scratch;
        const auto path = scratch.file("layout.plox");
        auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
        auto video = writer->createH264Track(kSide, kSide, 30, TrackTagCamera, -1, false);
        std::vector<std::uint8_t> frame;
        // Each sequence is 4 bytes long and is repeated until the frame is full: 16384 bytes at
        // four bytes a pixel, 8192 at two.
        while (frame.size() < kSide * kSide * c.bytesPerPixel)
            frame.insert(frame.end(), c.redPixel.begin(), c.redPixel.end());
        for (int i = 0; i < 3; ++i)
            video->encodeFrame(frame.data(), 1, c.pixelFormat, static_cast<int>(kSide) * c.bytesPerPixel);
        writer->close();

        const auto rgb = ploxtesting::runCommand("ffmpeg -nostdin -v error -i '" + path +
                                                 "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
        ASSERT_EQ(rgb.size(), kSide * kSide * 3) << c.name;
        // Row 32, column 32: (2048 + 32) * 3 is byte 6240. The limits are loose because YUV
        // conversion and lossy coding shift the colour a little, but swapped red and blue would
        // still fail.
        const auto* centre = reinterpret_cast<const std::uint8_t*>(&rgb[(kSide * kSide / 2 + kSide / 2) * 3]);
        EXPECT_GT(centre[0], 200) << c.name;
        EXPECT_LT(centre[1], 60) << c.name;
        EXPECT_LT(centre[2], 60) << c.name;
    }
}

// At 29.97 and 59.94 fps a frame period is not a whole number of the
// track's 27 MHz ticks; it is still exactly 1000 units of the track's scale.
TEST(Writer, FramesAtFractionalRatesLastAThousandUnitsAPeriod)
{
    // 27000000 / 29.97 is about 900900.9 ticks, while 27000000 / 15 is exactly 1800000; the last
    // rate is there for comparison.
    for (const double framesPerSecond : {29.97, 59.94, 15.0}) {
        ScratchFolder scratch;
        const auto path = scratch.file("fractional.plox");
        auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
        auto video = writer->createH264Track(32, 32, framesPerSecond, TrackTagScreen, -1, false);
        const std::vector<std::uint32_t> framePeriods = {1, 1, 3, 1, 1, 2, 1};
        for (std::size_t i = 0; i < framePeriods.size(); ++i) {
            const auto frame = grayFrame(32, 32, static_cast<std::uint8_t>(30 * i));
            video->encodeFrame(frame.data(), framePeriods[i], kPixelFormatBGRA, -1);
        }
        writer->close();
        std::vector<std::string> durations;
        for (const auto& packet : MediaProbe::packets(path, 0))
            durations.push_back(packet.at("duration"));
        EXPECT_EQ(durations, (std::vector<std::string>{"1000", "1000", "3000", "1000", "1000", "2000", "1000"}))
            << framesPerSecond << " fps";
    }
}

// Ten minutes at 29.97 fps with its sound, written as fast as the encoders go:
// the picture must not drift from the sound.
TEST(Writer, TenMinutesAtNtscRateKeepPictureAndSoundTogether)
{
    constexpr double kFramesPerSecond = 29.97;
    constexpr double kSeconds = 600;
    ScratchFolder scratch;
    const auto path = scratch.file("ten-minutes.plox");
    auto writer = Writer::create(path, CreatorAttributes("Vorlesk", "1"));
    auto video = writer->createH264Track(16, 16, kFramesPerSecond, TrackTagScreen, -1, false);
    auto audio = addMonoAudio(*writer);
    const auto frame = grayFrame(16, 16, 0x80);
    const std::vector<std::uint8_t> secondOfSound(44100 * 2, 0);
    std::int64_t framesWritten = 0;
    for (int second = 1; second <= kSeconds; ++second) {
        audio->writeData(secondOfSound.data(), static_cast<int>(secondOfSound.size()));
        // The target is computed from the start of the movie, so rounding does not build up: 30
        // frames after one second, 60 after two, 509 after seventeen and 17982 after 600.
        for (; framesWritten < std::llround(second * kFramesPerSecond); ++framesWritten)
            video->encodeFrame(frame.data(), 1, kPixelFormatBGRA, -1);
    }
    writer->close();
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    const double videoSeconds = std::stod(streams[0].at("duration"));
    // The tolerance is one frame period, about 33 ms. Timing these frames at 30 fps would give
    // 599.4 s and fail.
    EXPECT_NEAR(videoSeconds, kSeconds, 1 / kFramesPerSecond);
    EXPECT_NEAR(videoSeconds, std::stod(streams[1].at("duration")), 1 / kFramesPerSecond);
}

// 29.97 * 1000 is 29970, a whole number, so no rounding enters the scale. Two tracks of one writer
// can have different scales.
TEST(Writer, TrackTimeScaleFollowsTheFrameRate)
{
    ScratchFolder scratch;
    auto writer = Writer::create(scratch.file("rates.plox"), CreatorAttributes("Vorlesk", "1"));
    EXPECT_EQ(writer->createH264Track(64, 64, 29.97, TrackTagScreen, -1, false)->timeScale(), 29970u);
    EXPECT_EQ(writer->createH264Track(64, 64, 30, TrackTagCamera, -1, false)->timeScale(), 30000u);
}

} // namespace
} // namespace PLOX
