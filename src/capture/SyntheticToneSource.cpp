/*
 * Computes a sine wave chunk by chunk, straight from a running frame number. open() must succeed
 * before read() is called, since read() relies on the sample sizes and the nonzero rate checked
 * there. The pacer decides when the next chunk may be made and what capture time it carries.
 */
#include "SyntheticToneSource.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace QVXCapture {

namespace {

// Copies bytes rather than casting the pointer, since the byte buffer holds no Sample objects and
// a typed store would break the aliasing rules.
template <typename Sample>
void putSample(uint8_t* at, Sample value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

SyntheticToneSource::SyntheticToneSource(const media::AudioStreamDescription& format, double frequency,
                                         uint32_t chunkFrames, bool paced,
                                         std::shared_ptr<SyntheticClock> clock)
    : m_format(format)
    , m_frequency(frequency)
    , m_chunkFrames(chunkFrames)
    , m_pacer(paced, format.sampleRate > 0 ? chunkFrames / format.sampleRate : 0, std::move(clock))
{
}

bool SyntheticToneSource::open()
{
    const bool knownSamples = (m_format.isFloat() && m_format.bitsPerChannel == 32)
        || (!m_format.isFloat() && m_format.bitsPerChannel == 16);
    return knownSamples && m_format.isInterleaved() && m_format.sampleRate > 0 && m_format.channelsPerFrame > 0;
}

bool SyntheticToneSource::read(AudioChunk& chunk)
{
    if (!m_pacer.waitForNext())
        return false;
    const uint32_t channels = m_format.channelsPerFrame;
    const uint32_t sampleBytes = m_format.bitsPerChannel / 8;
    chunk.description = m_format;
    chunk.captureTime = m_pacer.due();
    chunk.bytes.resize(static_cast<size_t>(m_chunkFrames) * channels * sampleBytes);
    // The frame number runs on across chunks, so the wave joins without a jump at their borders.
    // It moves only here, so a read that fails leaves no gap.
    for (uint32_t frame = 0; frame < m_chunkFrames; ++frame, ++m_frameIndex) {
        const double phase = 2 * std::numbers::pi * m_frequency * static_cast<double>(m_frameIndex) / m_format.sampleRate;
        const double value = 0.5 * std::sin(phase);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            // In stereo float, frame 1 of channel 1 starts at byte (1 x 2 + 1) x 4 = 12.
            uint8_t* at = chunk.bytes.data() + (static_cast<size_t>(frame) * channels + channel) * sampleBytes;
            if (m_format.isFloat())
                putSample(at, static_cast<float>(value));
            else
                putSample(at, static_cast<int16_t>(std::lround(value * 32767)));
        }
    }
    return true;
}

void SyntheticToneSource::interrupt()
{
    m_pacer.interrupt();
}

} // namespace QVXCapture
