/*
 * Drives the writer and its tracks the way a host would and checks what comes out, both in the
 * objects' own answers and in the finished files. The fixture computes moving pictures and a tone,
 * so no sample media is needed. Several tests run the whole path: build a writer, create tracks,
 * start, write, finish, then read the movie back through MovieProbe. Others stop earlier and look
 * at durations, refusals or encoder settings. Tracks are created before start in each test,
 * because streams have to be known before the file is begun.
 */
#include "AVFoundationAudioTrack.h"
#include "AVFoundationPassthroughVideoTrack.h"
#include "AVFoundationVideoTrack.h"
#include "AVFoundationWriter.h"
#include "MovieProbe.h"
#include "X264Encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace fs = std::filesystem;

// A four-character code with the first letter in the highest byte: 0x42 'B', 0x47 'G', 0x52 'R',
// 0x41 'A'.
constexpr uint32_t kBGRA = 0x42475241;
constexpr uint32_t kAAC = AudioStreamBasicDescription::kFormatMPEG4AAC;
constexpr uint32_t kLPCM = AudioStreamBasicDescription::kFormatLinearPCM;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Gives each test a folder of its own and builders for the pictures and sound it writes. The
// builders are static and depend only on their arguments, so the same index gives the same data in
// any test.
class AVFoundationWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs of the test program apart, and the test name keeps
        // tests within one run apart.
        m_folder = fs::temp_directory_path() / ("qvxwriter-" + std::to_string(::getpid()) + "-"
                                                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    // Runs after the test body has returned, so writers and tracks local to the body have already
    // been destroyed when their folder goes.
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    // A bar moving over a gradient, so that every frame differs.
    static std::vector<uint8_t> frame(int index, int rowBytes = kWidth * 4)
    {
        // Rows may be longer than the picture. Bytes past kWidth * 4 in a row stay zero, so an
        // encoder that ignored the stride would read them as pixels and shear the picture.
        std::vector<uint8_t> pixels(size_t(rowBytes) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* pixel = &pixels[size_t(y) * rowBytes + x * 4];
                // The bar is 23 pixels wide and moves 8 pixels a frame: frame 5 is centred on x =
                // 40 and covers 29 to 51. At frame 0 its left half is cut off, leaving 0 to 11.
                const bool bar = std::abs(x - index * 8) < 12;
                // Bytes are in the order blue, green, red, alpha. The casts wrap at 256, so at x =
                // 300 the blue value is 44 and the gradient starts again.
                pixel[0] = bar ? 255 : uint8_t(x);
                pixel[1] = bar ? 255 : uint8_t(y);
                pixel[2] = uint8_t(x + y);
                pixel[3] = 255;
            }
        return pixels;
    }

    // Describes interleaved 32-bit float stereo, the layout that tone() produces. The rate is only
    // a label here: tone() itself computes for 44100 Hz.
    static AudioStreamBasicDescription floatStereo(double rate = 44100)
    {
        AudioStreamBasicDescription description;
        description.mSampleRate = rate;
        description.mFormatID = kLPCM;
        description.mFormatFlags = AudioStreamBasicDescription::kFlagIsFloat;
        // Two channels of four bytes make a frame of 8, and in uncompressed sound a packet is one
        // frame, hence the same size for both.
        description.mBytesPerPacket = description.mBytesPerFrame = 8;
        description.mFramesPerPacket = 1;
        description.mChannelsPerFrame = 2;
        description.mBitsPerChannel = 32;
        return description;
    }

    // A 440 Hz tone, frames [first, first + count).
    static std::vector<float> tone(int first, int count)
    {
        // Counted in frames, stored as two floats each. The phase comes from first + i, so
        // consecutive blocks join without a click.
        std::vector<float> samples(size_t(count) * 2);
        for (int i = 0; i < count; ++i)
            samples[2 * i] = samples[2 * i + 1] = 0.3f * float(std::sin(2 * M_PI * 440 * (first + i) / 44100.0));
        return samples;
    }

    // Writes one second of picture and, if a track is given, one second of sound. A failed ASSERT
    // leaves only this helper; the calling test carries on, with the failure recorded.
    static void writeSecond(AVFoundationVideoTrack& video, AVFoundationAudioTrack* audio)
    {
        // A step of 20 at 600 units a second is 1/30 s, so the 30 frames start at 0 and the last
        // one is at 580 / 600.
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(video.writePixelData(frame(i).data(), MediaTime { i * 20, 600 })) << i;
        if (!audio)
            return;
        // Ten blocks of 4410 frames make 44100. Each block is 8820 floats, or 35280 bytes, which
        // is the size the track is told.
        for (int first = 0; first < 44100; first += 4410) {
            const auto block = tone(first, 4410);
            ASSERT_TRUE(audio->writeAudioData(block.data(), int(block.size() * 4), floatStereo()));
        }
    }

    fs::path m_folder;
};

// Runs the complete sequence once for each container and sound format pair. Uncompressed sound
// appears only with QuickTime; an MPEG-4 writer refuses it, as a later test checks.
TEST_F(AVFoundationWriterTest, EveryFileTypeGivesAMovieThatProbesAndDecodes)
{
    struct Case {
        const char* fileType;
        const char* name;
        uint32_t audioFormat;
        const char* audioCodec;
    };
    for (const Case c : { Case { "public.mpeg-4", "movie.mp4", kAAC, "aac" },
                          Case { "com.apple.m4v-video", "movie.m4v", kAAC, "aac" },
                          Case { "com.apple.quicktime-movie", "movie.mov", kAAC, "aac" },
                          Case { "com.apple.quicktime-movie", "pcm.mov", kLPCM, "pcm_s16le" } }) {
        SCOPED_TRACE(c.name);
        AVFoundationWriter writer(path(c.name), c.fileType);
        auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA, 800);
        auto audio = writer.createAudioTrack(c.audioFormat);
        ASSERT_TRUE(video && audio);
        writer.start();
        writeSecond(*video, audio.get());
        video->markAsFinished();
        audio->markAsFinished();
        writer.finish();
        EXPECT_EQ(writer.status(), AVFoundationWriter::Status::Completed);
        EXPECT_EQ(writer.error(), "");
        // The track measures from the first frame's time to the last one's, 580 / 600 = 29 / 30.
        // The file also counts how long the last frame is shown, so the probe below expects a full
        // second.
        EXPECT_EQ(video->duration().seconds(), 29 / 30.0);
        EXPECT_EQ(audio->currentSamplePosition(), 44100);

        const MovieProbe probe = MovieProbe::of(path(c.name));
        EXPECT_TRUE(probe.accepted) << probe.errors;
        ASSERT_EQ(probe.streams.size(), 2u);
        EXPECT_EQ(probe.streams[0].codecName, "h264");
        EXPECT_EQ(probe.streams[0].width, kWidth);
        EXPECT_NEAR(probe.streams[0].duration, 1.0, 0.01);
        EXPECT_EQ(probe.streams[1].codecName, c.audioCodec);
        EXPECT_EQ(probe.streams[1].sampleRate, 44100);
        EXPECT_EQ(probe.streams[1].channels, 2);
        // The tolerance of 0.03 s is about 1323 samples, wider than the picture's, because AAC is
        // coded in packets of 1024 samples and need not end exactly on the second.
        EXPECT_NEAR(probe.streams[1].duration, 1.0, 0.03);
        EXPECT_NE(MovieProbe::frameHashes(path(c.name)), "");
    }
}

// FFmpeg's encoders print what they are doing and, on closing, their
// statistics; a host's output stays clean of them.
TEST_F(AVFoundationWriterTest, OnlyWarningsAndErrorsOfFFmpegArePrinted)
{
    ::testing::internal::CaptureStderr();
    {
        AVFoundationWriter writer(path("quiet.mov"), "com.apple.quicktime-movie");
        auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA, 800);
        auto audio = writer.createAudioTrack(kAAC);
        writer.start();
        writeSecond(*video, audio.get());
        // No track was marked finished here: finishing the writer marks its live inputs itself and
        // so drains their encoders.
        writer.finish();
        EXPECT_EQ(writer.status(), AVFoundationWriter::Status::Completed);
    }
    // The inner block has ended, so the writer and tracks are destroyed and whatever they print
    // while closing is already in the capture.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // FFmpeg keeps one log level for the whole process, so creating a writer changes it for other
    // users of the library too.
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
}

// Encodes first and copies afterwards, so that the sizes of the packets in the file can be
// compared one by one with those of the samples handed in.
TEST_F(AVFoundationWriterTest, PassthroughSamplesAreWrittenUnchanged)
{
    std::vector<std::vector<uint8_t>> samples;
    std::vector<bool> sync;
    media::X264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.timeScale = 30;
    // The callback copies each sample along with its sync flag. The two vectors grow together and
    // are read by the same index later.
    media::X264Encoder encoder(settings, [&](const media::X264Encoder::Sample& sample) {
        samples.emplace_back(sample.data.begin(), sample.data.end());
        sync.push_back(sample.isSync);
    });
    for (int i = 0; i < 15; ++i)
        encoder.encodeFrame(frame(i).data(), kBGRA, kWidth * 4, i, i + 1);
    // The encoder may still hold frames, so the samples are complete only after this call.
    encoder.finalize();

    AVFoundationWriter writer(path("copy.mp4"), "public.mpeg-4");
    auto track = writer.createPassthroughVideoTrack(kWidth, kHeight);
    ASSERT_TRUE(track);
    writer.start();
    for (size_t i = 0; i < samples.size(); ++i) {
        MediaSampleBuffer sample;
        sample.data = samples[i];
        sample.isSync = sync[i];
        // Times start at 100 s, far from zero, and go on by 1/30 s. The track has to take the
        // first time out, or the movie would begin with a long gap.
        sample.presentationTime = MediaTime { int64_t(100 * 600 + i * 20), 600 };
        sample.duration = MediaTime { 1, 30 };
        sample.sps = encoder.sps();
        sample.pps = encoder.pps();
        ASSERT_TRUE(track->appendSample(sample, 0)) << i;
    }
    // First to last sample is 14 steps of 1/30 s. With the last sample's own duration of 1/30 s
    // the file comes to 15 / 30 = 0.5 s, as probed below.
    EXPECT_EQ(track->duration().seconds(), 14 / 30.0);
    track->markAsFinished();
    writer.finish();

    const MovieProbe probe = MovieProbe::of(path("copy.mp4"));
    EXPECT_TRUE(probe.accepted) << probe.errors;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_NEAR(probe.streams[0].duration, 0.5, 0.01);
    // Prints one packet size to a line in file order. Equal text therefore means the same number
    // of packets with the same sizes in the same order; the decoding check below covers their
    // content.
    const auto [packets, status] = MovieProbe::run("ffprobe -v quiet -show_entries packet=size -of csv=p=0 '"
                                                   + path("copy.mp4") + "'");
    std::string expected;
    for (const auto& sample : samples)
        expected += std::to_string(sample.size()) + "\n";
    EXPECT_EQ(packets, expected);
    EXPECT_NE(MovieProbe::frameHashes(path("copy.mp4")), "");
}

// Feeds samples straight from the encoder's callback, without separate parameter sets, so the
// track has to find them in the data of the first sample.
TEST_F(AVFoundationWriterTest, RawPassthroughSamplesCarryTheirOwnParameterSets)
{
    AVFoundationWriter writer(path("raw.mov"), "com.apple.quicktime-movie");
    auto track = writer.createPassthroughVideoTrack(kWidth, kHeight);
    writer.start();
    media::X264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.timeScale = 30;
    int written = 0;
    // The callback needs the encoder it is being passed to, which does not exist yet. It goes
    // through this pointer, which must be set before the first frame is encoded.
    media::X264Encoder* encoderSeen = nullptr;
    media::X264Encoder encoder(settings, [&](const media::X264Encoder::Sample& sample) {
        // In-band parameter sets in front of the first sample, as a
        // compression session delivers them.
        std::vector<uint8_t> bytes;
        if (written == 0)
            for (const auto* set : { &encoderSeen->sps(), &encoderSeen->pps() }) {
                const uint32_t length = uint32_t(set->size());
                // Each set gets a four-byte length in front, highest byte first: a set of 25 bytes
                // is preceded by 0, 0, 0, 25.
                bytes.insert(bytes.end(), { uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length) });
                bytes.insert(bytes.end(), set->begin(), set->end());
            }
        bytes.insert(bytes.end(), sample.data.begin(), sample.data.end());
        EXPECT_TRUE(track->writeSampleData(bytes.data(), int(bytes.size()), sample.isSync,
                                           AVFoundationPassthroughVideoTrack::kCodecH264,
                                           MediaTime { sample.pts, 30 }));
        ++written;
    });
    encoderSeen = &encoder;
    for (int i = 0; i < 10; ++i)
        encoder.encodeFrame(frame(i).data(), kBGRA, kWidth * 4, i, i + 1);
    encoder.finalize();
    // The writer is still writing and the track is unfinished, so it is not a lack of readiness
    // that refuses this sample. The probed duration of 10 / 30 s shows that it added nothing to
    // the movie.
    EXPECT_FALSE(track->writeSampleData("x", 1, true, 0x6A706567 /* 'jpeg' */, MediaTime { 11, 30 }));
    writer.finish();

    const MovieProbe probe = MovieProbe::of(path("raw.mov"));
    EXPECT_TRUE(probe.accepted) << probe.errors;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_NEAR(probe.streams[0].duration, 10 / 30.0, 0.01);
    EXPECT_NE(MovieProbe::frameHashes(path("raw.mov")), "");
}

// Only durations are read here, and the file is never finished, so the sample needs no decodable
// picture.
TEST_F(AVFoundationWriterTest, SampleRetimingTakesOutTheFirstTimeAndThePauses)
{
    AVFoundationWriter writer(path("pause.mp4"), "public.mpeg-4");
    auto track = writer.createPassthroughVideoTrack(kWidth, kHeight);
    writer.start();
    MediaSampleBuffer sample;
    // A four-byte length of 1, then a single byte of data.
    sample.data = { 0, 0, 0, 1, 0x65 };
    sample.presentationTime = MediaTime { 100 * 600, 600 };
    track->appendSample(sample, 0);
    EXPECT_EQ(track->duration().seconds(), 0.0);
    sample.presentationTime = MediaTime { 110 * 600, 600 };
    // The second argument is the pause to leave out, in seconds: 110 - 100 - 2.5 = 7.5.
    track->appendSample(sample, 2.5);
    EXPECT_EQ(track->duration().seconds(), 7.5);
}

// A time of zero does not fix the origin. The samples lie at 0, 1 and 1.5 s, and the duration is
// 1.5 - 1 = 0.5 s; counted from the first sample it would be 1.5 s.
TEST_F(AVFoundationWriterTest, AFirstSampleAtZeroLeavesTheOriginToTheNextSample)
{
    AVFoundationWriter writer(path("zero.mp4"), "public.mpeg-4");
    auto track = writer.createPassthroughVideoTrack(kWidth, kHeight);
    writer.start();
    MediaSampleBuffer sample;
    sample.data = { 0, 0, 0, 1, 0x65 };
    sample.presentationTime = MediaTime { 0, 600 };
    track->appendSample(sample, 0);
    sample.presentationTime = MediaTime { 600, 600 };
    track->appendSample(sample, 0);
    sample.presentationTime = MediaTime { 900, 600 };
    track->appendSample(sample, 0);
    EXPECT_EQ(track->duration().seconds(), 0.5);
}

// Sound is placed by the number of frames written so far, whatever time a sample carries, so
// blocks follow each other without gaps or overlaps.
TEST_F(AVFoundationWriterTest, AudioIsPlacedAtTheRunningSamplePosition)
{
    AVFoundationWriter writer(path("audio.mp4"), "public.mpeg-4");
    auto track = writer.createAudioTrack(kAAC);
    writer.start();
    const auto block = tone(0, 512);
    // 512 frames of 8 bytes are 4096 bytes; the position advances in frames, not in bytes or
    // floats.
    ASSERT_TRUE(track->writeAudioData(block.data(), 4096, floatStereo()));
    EXPECT_EQ(track->currentSamplePosition(), 512);

    // The two times are far apart and run backwards. Neither shows in the result: each sample just
    // adds its 1024 frames.
    for (const int64_t ownTime : { 90000, 5 }) {
        MediaSampleBuffer sample;
        const auto samples = tone(0, 1024);
        sample.data.assign(reinterpret_cast<const uint8_t*>(samples.data()),
                           reinterpret_cast<const uint8_t*>(samples.data() + samples.size()));
        sample.presentationTime = MediaTime { ownTime, 44100 };
        sample.audioFormat = floatStereo();
        ASSERT_TRUE(track->writeRetainedAudioSample(std::move(sample)));
    }
    EXPECT_EQ(track->currentSamplePosition(), 512 + 2048);
    EXPECT_EQ(track->duration().value, 2560);
    EXPECT_EQ(track->duration().timescale, 44100);

    // Refused samples, one empty and one with data but no format, must leave the position alone,
    // or the sound after them would be shifted.
    EXPECT_FALSE(track->writeRetainedAudioSample(MediaSampleBuffer {}));
    MediaSampleBuffer formatless;
    formatless.data.assign(64, 0);
    EXPECT_FALSE(track->writeRetainedAudioSample(std::move(formatless)));
    EXPECT_EQ(track->currentSamplePosition(), 2560);
}

// Checks the settings alone; no writer is made.
TEST_F(AVFoundationWriterTest, AudioSettingsFollowTheCodec)
{
    AudioStreamBasicDescription rate;
    rate.mSampleRate = 48000.7;
    rate.mChannelsPerFrame = 2;
    const auto aac = AudioOutputSettings::compressed(kAAC, rate);
    EXPECT_EQ(aac.formatID, kAAC);
    // The fraction is cut off, not rounded: 48000.7 gives 48000.
    EXPECT_EQ(aac.sampleRate, 48000);
    EXPECT_EQ(aac.encoderBitRatePerChannel, 64000u);
    EXPECT_EQ(aac.numberOfChannels, 2u);
    EXPECT_TRUE(aac.channelLayout.empty());

    struct Case {
        uint32_t channels;
        uint32_t tag;
    };
    // Six channels get the stereo tag as well, so the tag does not follow the channel count beyond
    // two.
    for (const Case c : { Case { 1, AudioOutputSettings::kLayoutTagMono }, Case { 2, AudioOutputSettings::kLayoutTagStereo },
                          Case { 6, AudioOutputSettings::kLayoutTagStereo } }) {
        const auto pcm = AudioOutputSettings::linearPCM(44100, c.channels);
        ASSERT_EQ(pcm.channelLayout.size(), 12u);
        uint32_t tag;
        // The tag is the first four bytes of the layout. Copying them out avoids reading a number
        // through a byte pointer that may not be aligned for it.
        std::memcpy(&tag, pcm.channelLayout.data(), 4);
        EXPECT_EQ(tag, c.tag) << c.channels;
        EXPECT_EQ(pcm.linearPCMBitDepth, 16u);
        // One check for three flags: the samples are integers, little-endian and interleaved.
        EXPECT_FALSE(pcm.linearPCMIsFloat || pcm.linearPCMIsBigEndian || pcm.linearPCMIsNonInterleaved);
    }
}

TEST_F(AVFoundationWriterTest, ProfileLevelFollowsPixelsAndRate)
{
    struct Case {
        int fps;
        double width;
        double height;
        const char* level;
    };
    // 1280 x 720 at 30 is the last size in the lowest level; a single extra column moves to the
    // next. Doubling the rate does the same: 1280 x 720 x 60 is 55,296,000 pixels a second,
    // between the 27,648,000 of the first case and the 62,208,000 of 1920 x 1080 at 30.
    for (const Case c : { Case { 30, 1280, 720, kProfileLevelH264Baseline31 },
                          Case { 30, 1281, 720, kProfileLevelH264Baseline41 },
                          Case { 30, 1920, 1080, kProfileLevelH264Baseline41 },
                          Case { 30, 2560, 1440, kProfileLevelH264MainAutoLevel },
                          Case { 60, 1280, 720, kProfileLevelH264Baseline41 } })
        EXPECT_STREQ(profileLevelForDimensions(c.fps, c.width, c.height), c.level) << c.width << "x" << c.height;

    const auto settings = VideoOutputSettings::make(kVideoCodecH264, 1920, 1080, 2000);
    // The rate is given in thousands of bits, so 2000 becomes 2,000,000. Without one the setting
    // is 0.
    EXPECT_EQ(settings.averageBitRate, 2000000);
    EXPECT_EQ(settings.profileLevel, kProfileLevelH264Baseline41);
    EXPECT_EQ(VideoOutputSettings::make(kVideoCodecH264, 640, 480, std::nullopt).averageBitRate, 0);
}

TEST_F(AVFoundationWriterTest, WiderSourceRowsAndPixelBuffersAreEncoded)
{
    AVFoundationWriter writer(path("stride.mov"), "com.apple.quicktime-movie");
    auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA);
    writer.start();
    // Rows of 1376 bytes, of which 1280 are picture and 96 padding.
    const int rowBytes = kWidth * 4 + 96;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(video->writePixelData(frame(i, rowBytes).data(), rowBytes, MediaTime { i, 30 }));
    auto pixels = frame(5);
    const QVXPixelBuffer buffer { pixels.data(), kWidth, kHeight, kBGRA, kWidth * 4 };
    ASSERT_TRUE(video->writePixelBuffer(buffer, MediaTime { 5, 30 }));
    // One less than the time of 5 given with the pixel buffer. The file itself counts all six
    // frames, 6 / 30 = 0.2 s.
    EXPECT_EQ(video->duration().value, 4);
    writer.finish();
    const MovieProbe probe = MovieProbe::of(path("stride.mov"));
    EXPECT_TRUE(probe.accepted) << probe.errors;
    EXPECT_NEAR(probe.streams.at(0).duration, 0.2, 0.01);
}

// Refusal shows as a null track, so callers have to test the pointer before using it.
TEST_F(AVFoundationWriterTest, WhatTheMovieCannotCarryIsRefused)
{
    AVFoundationWriter mpeg4(path("refused.mp4"), "public.mpeg-4");
    EXPECT_EQ(mpeg4.createAudioTrack(kLPCM), nullptr);
    EXPECT_EQ(mpeg4.createAudioTrack(0x6D703320 /* 'mp3 ' */), nullptr);
    EXPECT_EQ(mpeg4.createVideoTrack("jpeg", kWidth, kHeight, kBGRA), nullptr);
    EXPECT_EQ(mpeg4.createVideoTrack(kVideoCodecH264, kWidth, kHeight, 0x79343230 /* 'y420' */), nullptr);

    AVFoundationWriter unknown(path("unknown.avi"), "public.avi");
    EXPECT_NE(unknown.error(), "");
    EXPECT_EQ(unknown.createAudioTrack(kAAC), nullptr);
    // The unknown file type left no asset writer, so this passes null to the track's own factory,
    // which must answer with null too.
    EXPECT_EQ(AVFoundationAudioTrack::createLPCM(unknown.assetWriter(), 44100, 2), nullptr);
    unknown.start();
    unknown.finish();
    EXPECT_FALSE(fs::exists(path("unknown.avi")));
}

// Covers what happens to whatever is already at the path. A plain file goes as soon as the writer
// is constructed, so old content is lost even if nothing is ever written.
TEST_F(AVFoundationWriterTest, AnOldFileIsRemovedAFilledFolderIsKeptAndANeverStartedWriterWritesNothing)
{
    std::ofstream(path("old.mp4")) << "old content";
    AVFoundationWriter writer(path("old.mp4"), "public.mpeg-4");
    EXPECT_FALSE(fs::exists(path("old.mp4")));
    auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA);
    EXPECT_FALSE(video->isReadyForMoreMediaData());
    // Finishing takes effect only on a writer that is writing. This one never started, so its
    // status stays Unknown and no file appears.
    writer.finish();
    EXPECT_FALSE(fs::exists(path("old.mp4")));
    EXPECT_EQ(writer.status(), AVFoundationWriter::Status::Unknown);

    fs::create_directories(path("folder.mp4/inside"));
    AVFoundationWriter onFolder(path("folder.mp4"), "public.mpeg-4");
    auto track = onFolder.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA);
    // The folder is not empty and stays in place, so no file can be opened under that name. The
    // failure shows in the status and the error text, not as an exception.
    onFolder.start();
    EXPECT_EQ(onFolder.status(), AVFoundationWriter::Status::Failed);
    EXPECT_NE(onFolder.error(), "");
    EXPECT_TRUE(fs::exists(path("folder.mp4/inside")));
}

TEST_F(AVFoundationWriterTest, AFinishedTrackTakesNothingMore)
{
    AVFoundationWriter writer(path("finished.mp4"), "public.mpeg-4");
    auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA);
    writer.start();
    ASSERT_TRUE(video->writePixelData(frame(0).data(), MediaTime { 0, 30 }));
    // Finishing the writer later marks the same track again, which has no further effect. One
    // frame is enough for a movie that probes.
    video->markAsFinished();
    EXPECT_FALSE(video->isReadyForMoreMediaData());
    writer.finish();
    EXPECT_TRUE(MovieProbe::of(path("finished.mp4")).accepted);
}

// The block runs on a thread of its own, so the test waits on a promise, with a limit of 10
// seconds so that a missing call cannot hang it.
TEST_F(AVFoundationWriterTest, ABlockFeedsTheTrackWheneverItIsReady)
{
    AVFoundationWriter writer(path("pulled.m4v"), "com.apple.m4v-video");
    auto audio = writer.createAudioTrack(kAAC);
    writer.start();
    std::promise<void> done;
    int blocksWritten = 0;
    audio->requestMediaDataWhenReady([&] {
        // 20 blocks of 2205 frames make 44100, one second. The count lives outside the block, so
        // writing can be spread over several calls.
        while (audio->isReadyForMoreMediaData() && blocksWritten < 20) {
            const auto block = tone(blocksWritten * 2205, 2205);
            audio->writeAudioData(block.data(), int(block.size() * 4), floatStereo());
            ++blocksWritten;
        }
        if (blocksWritten == 20) {
            // Marked finished before the promise is set: a finished input gets no further calls,
            // so set_value, which throws the second time, runs once.
            audio->markAsFinished();
            done.set_value();
        }
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    writer.finish();
    const MovieProbe probe = MovieProbe::of(path("pulled.m4v"));
    EXPECT_TRUE(probe.accepted) << probe.errors;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_NEAR(probe.streams[0].duration, 1.0, 0.03);
}

} // namespace
