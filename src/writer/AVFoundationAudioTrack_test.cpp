#include "AVFoundationAudioTrack.h"
#include "AVFoundationWriter.h"
#include "MovieProbe.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t kAAC = AudioStreamBasicDescription::kFormatMPEG4AAC;
constexpr uint32_t kLPCM = AudioStreamBasicDescription::kFormatLinearPCM;
// One AAC packet's worth of frames.
constexpr double kAacFrame = 1024.0 / 44100;

struct Input {
    int rate;
    uint32_t channels;
    bool isFloat;
};

AudioStreamBasicDescription describe(const Input& input)
{
    AudioStreamBasicDescription description;
    description.mSampleRate = input.rate;
    description.mFormatID = kLPCM;
    description.mFormatFlags = input.isFloat ? AudioStreamBasicDescription::kFlagIsFloat
                                             : AudioStreamBasicDescription::kFlagIsSignedInteger;
    description.mBitsPerChannel = input.isFloat ? 32 : 16;
    description.mChannelsPerFrame = input.channels;
    description.mBytesPerFrame = description.mBytesPerPacket = description.mBitsPerChannel / 8 * input.channels;
    description.mFramesPerPacket = 1;
    return description;
}

// A 1 kHz tone of the given frames, the same on every channel.
std::vector<uint8_t> tone(const Input& input, int frames)
{
    const AudioStreamBasicDescription description = describe(input);
    std::vector<uint8_t> bytes(size_t(frames) * description.mBytesPerFrame);
    for (int i = 0; i < frames; ++i) {
        const double value = 0.4 * std::sin(2 * M_PI * 1000 * i / input.rate);
        for (uint32_t channel = 0; channel < input.channels; ++channel) {
            uint8_t* sample = &bytes[size_t(i) * description.mBytesPerFrame + channel * description.mBitsPerChannel / 8];
            if (input.isFloat) {
                const float f = float(value);
                std::memcpy(sample, &f, 4);
            } else {
                const int16_t s = int16_t(std::lround(value * 32767));
                std::memcpy(sample, &s, 2);
            }
        }
    }
    return bytes;
}

// One second of the tone in blocks of 10 ms, as capture delivers it.
void writeSecond(AVFoundationAudioTrack& track, const Input& input)
{
    const auto bytes = tone(input, input.rate);
    const size_t block = size_t(input.rate / 100) * describe(input).mBytesPerFrame;
    for (size_t at = 0; at < bytes.size(); at += block)
        ASSERT_TRUE(track.writeAudioData(&bytes[at], int(std::min(block, bytes.size() - at)), describe(input)));
}

// The sound of the movie, its channels mixed, as a player decodes it.
std::vector<float> decodedSound(const std::string& path)
{
    const std::string raw
        = MovieProbe::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -ac 1 -f f32le -").first;
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// From the rising zero crossings between the first and the last; a rise
// counts only from well below zero, so that the coder's faint noise around
// the silent edges adds none.
double frequencyOf(const std::vector<float>& samples, int rate)
{
    std::vector<size_t> rises;
    bool low = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -0.1f)
            low = true;
        if (low && samples[i] >= 0) {
            rises.push_back(i);
            low = false;
        }
    }
    if (rises.size() < 2)
        return 0;
    return double(rises.size() - 1) * rate / double(rises.back() - rises.front());
}

// Seconds into the movie at which the sound is first heard: AAC starts
// with the coder's priming, which a player decodes but does not hear.
double soundOnsetOf(const std::string& path)
{
    const double start = std::stod(MovieProbe::run(
        "ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 '" + path + "'").first);
    const auto sound = decodedSound(path);
    const auto loud = std::find_if(sound.begin(), sound.end(), [](float sample) { return std::abs(sample) > 0.2f; });
    return start + double(loud - sound.begin()) / 44100;
}

struct Case {
    Input input;
    uint32_t format;
    const char* fileType;
    const char* codec;
};

// One second of a 1 kHz tone into a 44.1 kHz stereo track: as long as it
// was, at the pitch it had.
void checkConverted(std::initializer_list<Case> cases)
{
    const TestMovies::ScratchFolder folder;
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.input.rate) + " Hz, " + std::to_string(c.input.channels) + " channels into "
                     + c.codec);
        const std::string path = (folder / ("sound-" + std::to_string(c.input.rate) + ".mov")).string();
        AVFoundationWriter writer(path, c.fileType);
        auto track = writer.createAudioTrack(c.format);
        ASSERT_TRUE(track);
        writer.start();
        writeSecond(*track, c.input);
        EXPECT_EQ(track->currentSamplePosition(), 44100);
        track->markAsFinished();
        writer.finish();

        const MovieProbe probe = MovieProbe::of(path);
        EXPECT_TRUE(probe.accepted) << probe.errors;
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams[0].codecName, c.codec);
        EXPECT_EQ(probe.streams[0].sampleRate, 44100);
        EXPECT_EQ(probe.streams[0].channels, 2);
        EXPECT_NEAR(probe.streams[0].duration, 1.0, kAacFrame);
        const auto sound = decodedSound(path);
        EXPECT_NEAR(double(sound.size()) / 44100, 1.0, kAacFrame);
        EXPECT_NEAR(frequencyOf(sound, 44100), 1000, 2);
    }
}

// The microphone's own formats and a low rate.
TEST(AVFoundationAudioTrack, OtherRatesAndChannelCountsAreConvertedForAac)
{
    checkConverted({ { { 44100, 1, false }, kAAC, "public.mpeg-4", "aac" },
                     { { 48000, 1, false }, kAAC, "public.mpeg-4", "aac" },
                     { { 48000, 2, true }, kAAC, "public.mpeg-4", "aac" },
                     { { 22050, 2, false }, kAAC, "public.mpeg-4", "aac" } });
}

TEST(AVFoundationAudioTrack, OtherRatesAndChannelCountsAreConvertedForPcm)
{
    checkConverted({ { { 48000, 1, true }, kLPCM, "com.apple.quicktime-movie", "pcm_s16le" },
                     { { 22050, 2, false }, kLPCM, "com.apple.quicktime-movie", "pcm_s16le" } });
}

// Sound handed over before the writer starts is dropped, but the time it
// covered still passes: the sound that follows starts that much later, in
// compressed and PCM tracks alike.
TEST(AVFoundationAudioTrack, SoundDroppedBeforeTheStartDelaysPcmAndAacAlike)
{
    const TestMovies::ScratchFolder folder;
    const Input input { 48000, 1, false };
    std::vector<double> onsets;
    for (const uint32_t format : { kAAC, kLPCM }) {
        const std::string path = (folder / (format == kAAC ? "aac.mov" : "pcm.mov")).string();
        AVFoundationWriter writer(path, "com.apple.quicktime-movie");
        auto track = writer.createAudioTrack(format);
        const auto early = tone(input, 48000);
        EXPECT_FALSE(track->writeAudioData(early.data(), int(early.size()), describe(input)));
        EXPECT_EQ(track->currentSamplePosition(), 44100);
        writer.start();
        writeSecond(*track, input);
        track->markAsFinished();
        writer.finish();
        EXPECT_TRUE(MovieProbe::of(path).accepted);
        onsets.push_back(soundOnsetOf(path));
    }
    EXPECT_NEAR(onsets[0], 1.0, 0.002);
    EXPECT_NEAR(onsets[1], 1.0, 0.002);
}

} // namespace
