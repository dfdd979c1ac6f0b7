/*
 * Runs generated sound through the real capture calls and checks the levels read afterwards. A
 * source made from a queue of chunks stands in for the system audio, and the input is prepared,
 * started and stopped before the readings are compared. The expected figures follow from the
 * amplitude of the sine.
 */
#include "VorleskSystemAudioInput.h"

#include "DeliveryGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>

using QVXCapture::AudioChunk;

namespace {

// Hands over its chunks, then ends. The input drops the first, as a live source's
// first chunk is read before the gate opens.
class ChunkSource : public QVXCapture::CaptureSource<AudioChunk> {
public:
    // Needs at least one chunk, because the format of the leading one is copied from it.
    explicit ChunkSource(std::deque<AudioChunk> chunks)
        : m_chunks(std::move(chunks))
    {
        // An empty chunk takes the place of the one that is dropped, so the test's own audio is
        // measured in full.
        m_chunks.push_front(AudioChunk{{}, m_chunks.front().description, {}});
    }
    bool open() override { return true; }
    bool read(AudioChunk& chunk) override
    {
        if (m_chunks.empty())
            return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        return true;
    }
    void interrupt() override {}

private:
    std::deque<AudioChunk> m_chunks;
};

// Stereo: a full-scale sine on the left, silence on the right.
AudioChunk sineLeft(double amplitude)
{
    AudioChunk chunk{{}, media::AudioStreamDescription::linearPCM(44100, 2, 32, true), {}};
    // At 441 Hz one cycle takes 100 frames, so frame 25 falls on the crest and the peak equals the
    // amplitude. The 44.1 cycles here keep the average within the 0.01 tolerance used below.
    for (int frame = 0; frame < 4410; ++frame) {
        const float samples[2]{static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 441 * frame / 44100.0)),
                               0.0f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
        chunk.bytes.insert(chunk.bytes.end(), bytes, bytes + sizeof samples);
    }
    return chunk;
}

void measure(VorleskSystemAudioInput& input)
{
    // A failed assertion leaves this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(input.prepareCapture());
    input.startCapture();
    input.stopCapture();
}

} // namespace

TEST(VorleskSystemAudioInputTest, LevelsOfASineAndOfSilence)
{
    QVXCapture::DeliveryGate gate;
    gate.open();
    VorleskSystemAudioInput input(gate, std::make_unique<ChunkSource>(std::deque<AudioChunk>{sineLeft(1.0)}));
    // Nothing has been measured yet, so this is the starting level of a channel that is in range.
    EXPECT_EQ(input.averageDecibelLevelForChannel(0), -INFINITY);
    measure(input);
    EXPECT_EQ(input.numberOfChannels(), 2u);
    // The RMS of a full-scale sine is 1/√2, and 20 * log10(0.7071) is about -3.01 dB.
    EXPECT_NEAR(input.averageDecibelLevelForChannel(0), -3.01, 0.01);
    EXPECT_NEAR(input.peakDecibelLevelForChannel(0), 0, 0.01);
    EXPECT_EQ(input.averageDecibelLevelForChannel(1), -INFINITY);
    EXPECT_EQ(input.peakDecibelLevelForChannel(1), -INFINITY);
    // Two channels are numbered 0 and 1, so 2 is out of range and answers like silence.
    EXPECT_EQ(input.peakDecibelLevelForChannel(2), -INFINITY);
    // No audio since: the same answer again.
    EXPECT_NEAR(input.averageDecibelLevelForChannel(0), -3.01, 0.01);
}

TEST(VorleskSystemAudioInputTest, ReadAnswersTheLoudestSinceTheLastRead)
{
    QVXCapture::DeliveryGate gate;
    gate.open();
    VorleskSystemAudioInput input(
        gate, std::make_unique<ChunkSource>(std::deque<AudioChunk>{sineLeft(0.5), sineLeft(0.25)}));
    measure(input);
    // The first chunk peaks at 20 * log10(0.5) = -6.02 dB. The second, at about -12.04 dB, comes
    // before any read and must not replace it.
    EXPECT_NEAR(input.peakDecibelLevelForChannel(0), -6.02, 0.01);
}
