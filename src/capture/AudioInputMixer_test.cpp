/*
 * Drives the mixer with made-up sound and checks what reaches the output handler. Each test adds
 * its inputs, passes bytes straight to receiveAudioSamples and calls flush before looking at the
 * result. That flush matters: the handler runs on the mixer's thread, and only after flush returns
 * is the queued sound known to have been dealt with.
 */
#include "AudioInputMixer.h"
#include "AudioInput.h"
#include "DeliveryGate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace QVXCapture;

namespace {

// Appends each chunk to one long run of samples, so the tests need not know how the mixer cut the
// sound up. The bytes are copied because the mixer's buffer lives only as long as the call.
class MixedAudio : public AudioInputMixerOutputHandler {
public:
    void audioInputOutputtedData(const uint8_t* bytes, uint32_t count,
                                 const media::AudioStreamDescription& description) override
    {
        std::lock_guard lock(m_mutex);
        EXPECT_TRUE(description.isFloat());
        EXPECT_EQ(description.channelsPerFrame, 2u);
        const size_t first = samples.size();
        samples.resize(first + count / sizeof(float));
        std::memcpy(samples.data() + first, bytes, count);
    }
    std::vector<float> samples;

private:
    std::mutex m_mutex;
};

// Repeats the whole list, so two values repeated 1500 times make 3000 mono frames.
std::vector<uint8_t> int16Mono(std::initializer_list<int16_t> values, size_t repeat)
{
    std::vector<int16_t> samples;
    for (size_t index = 0; index < repeat; ++index)
        samples.insert(samples.end(), values);
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Eight bytes a frame, left before right.
std::vector<uint8_t> floatStereo(float left, float right, size_t frames)
{
    std::vector<float> samples;
    for (size_t index = 0; index < frames; ++index)
        samples.insert(samples.end(), {left, right});
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

class AudioInputMixerTest : public testing::Test {
protected:
    void receive(AudioInput* input, const std::vector<uint8_t>& bytes, const media::AudioStreamDescription& description)
    {
        mixer.receiveAudioSamples(input, bytes.data(), static_cast<uint32_t>(bytes.size()), description);
    }

    DeliveryGate gate;
    AudioInput microphone{gate, nullptr};
    AudioInput systemAudio{gate, nullptr};
    MixedAudio output;
    // Declared after the output so that it is destroyed first: its destructor may still hand out
    // sound.
    AudioInputMixer mixer{output};
    const media::AudioStreamDescription mono16 = media::AudioStreamDescription::linearPCM(44100, 1, 16, false);
    const media::AudioStreamDescription stereoFloat = media::AudioStreamDescription::linearPCM(44100, 2, 32, true);
};

} // namespace

TEST_F(AudioInputMixerTest, SumsTheInputsIntoFloatStereo)
{
    mixer.addInput(&microphone);
    mixer.addInput(&systemAudio);
    // 3000 frames stay under the 11025-frame limit, so this sound waits for the second input
    // instead of going out alone.
    receive(&microphone, int16Mono({16384, -16384}, 1500), mono16);
    receive(&systemAudio, floatStereo(0.25f, -0.75f, 3000), stereoFloat);
    mixer.flush();

    // 3000 frames leave as two chunks of 1024 and a last one of 952, which only the flush
    // releases.
    ASSERT_EQ(output.samples.size(), 3000u * 2);
    EXPECT_FLOAT_EQ(output.samples[0], 0.75f);  // 0.5 + 0.25
    EXPECT_FLOAT_EQ(output.samples[1], -0.25f); // 0.5 - 0.75
    EXPECT_FLOAT_EQ(output.samples[2], -0.25f); // -0.5 + 0.25
    EXPECT_FLOAT_EQ(output.samples[3], -1.0f);  // clipped
}

TEST_F(AudioInputMixerTest, AnInputFallingBehindIsTakenAsSilent)
{
    mixer.addInput(&microphone);
    mixer.addInput(&systemAudio);
    // 22050 frames, twice the permitted lead, while the microphone delivers nothing. Eleven chunks
    // may go out on the lead alone, leaving 10786 frames that need the flush.
    receive(&systemAudio, floatStereo(0.25f, 0.25f, 44100 / 2), stereoFloat);
    mixer.flush();
    EXPECT_EQ(output.samples.size(), 44100u) << "everything handed out, the silent input added nothing";
    EXPECT_FLOAT_EQ(output.samples.back(), 0.25f);
}

TEST_F(AudioInputMixerTest, RefusesAudioItCannotMixAndIgnoresUnknownInputs)
{
    mixer.addInput(&microphone);
    const std::vector<uint8_t> bytes = int16Mono({1}, 100);
    // Each description breaks one rule only: the rate, the channel count, then the sample size.
    for (const media::AudioStreamDescription& wrong : {media::AudioStreamDescription::linearPCM(48000, 1, 16, false),
                                                media::AudioStreamDescription::linearPCM(44100, 6, 16, false),
                                                media::AudioStreamDescription::linearPCM(44100, 1, 24, false)})
        EXPECT_THROW(receive(&microphone, bytes, wrong), std::invalid_argument);
    // The system audio was never added, so its well-formed sound is ignored without an exception.
    receive(&systemAudio, bytes, mono16);
    mixer.flush();
    EXPECT_TRUE(output.samples.empty());
}

namespace {
// Fails on every call and counts them, to show whether the mixer tries again.
class FullDisk : public AudioInputMixerOutputHandler {
public:
    void audioInputOutputtedData(const uint8_t*, uint32_t, const media::AudioStreamDescription&) override
    {
        ++calls;
        throw std::runtime_error("MP4WriteSample failed");
    }
    int calls = 0;
};
} // namespace

TEST(AudioInputMixer, OutputThatFailsEndsTheMixedSoundButNotTheRecording)
{
    DeliveryGate gate;
    AudioInput microphone{gate, nullptr};
    FullDisk output;
    AudioInputMixer mixer{output};
    mixer.addInput(&microphone);
    // 4410 frames make five chunks, the last of 314 frames. The first one fails and the other four
    // are mixed but not offered.
    const auto sound = floatStereo(0.5f, 0.5f, 4410);
    const auto stereoFloat = media::AudioStreamDescription::linearPCM(44100, 2, 32, true);
    mixer.receiveAudioSamples(&microphone, sound.data(), static_cast<uint32_t>(sound.size()), stereoFloat);
    mixer.flush();
    // Sound arriving after the failure is still accepted, and the flush that follows must return
    // rather than hang.
    mixer.receiveAudioSamples(&microphone, sound.data(), static_cast<uint32_t>(sound.size()), stereoFloat);
    mixer.flush();
    EXPECT_EQ(output.calls, 1);
}
