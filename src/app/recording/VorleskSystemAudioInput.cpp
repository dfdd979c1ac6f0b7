/*
 * Measures incoming float audio chunk by chunk and keeps decibel levels for up to two channels.
 * Each chunk yields an RMS and a peak value, which are raised into the stored levels; a read
 * returns the stored level and starts a new holding period.
 */
#include "VorleskSystemAudioInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double s_silence = -std::numeric_limits<double>::infinity();

double decibels(double value)
{
    return value > 0 ? 20 * std::log10(value) : s_silence;
}

} // namespace

VorleskSystemAudioInput::VorleskSystemAudioInput(
    QVXCapture::DeliveryGate& gate, std::unique_ptr<QVXCapture::CaptureSource<QVXCapture::AudioChunk>> source)
    : ULVOSystemAudioInput(gate, std::move(source))
{
    // The channel count starts at its maximum, so reads before the first chunk pass the range
    // check and return these values.
    for (unsigned channel = 0; channel < maxChannels; ++channel) {
        m_average[channel].reported = m_average[channel].held = s_silence;
        m_peak[channel].reported = m_peak[channel].held = s_silence;
    }
}

void VorleskSystemAudioInput::audioReceived(const uint8_t* bytes, uint32_t length)
{
    // Channels past the second are not measured, but the stride below still counts them so that
    // samples are found at the right place.
    const unsigned channels = std::min(chunk().description.channelsPerFrame, maxChannels);
    const uint32_t bytesPerFrame = chunk().description.bytesPerFrameAllChannels();
    if (channels == 0 || bytesPerFrame == 0)
        return;
    m_channels = channels;
    // Whole frames only; leftover bytes at the end are ignored.
    const uint32_t frames = length / bytesPerFrame;
    const uint32_t stride = chunk().description.channelsPerFrame;
    for (unsigned channel = 0; channel < channels; ++channel) {
        double sumOfSquares = 0;
        double peak = 0;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            float sample;
            // In stereo, frame 3 of channel 1 starts at byte (3 * 2 + 1) * 4 = 28. Copying avoids
            // relying on the buffer's alignment for floats.
            std::memcpy(&sample, bytes + (static_cast<size_t>(frame) * stride + channel) * sizeof sample, sizeof sample);
            peak = std::max(peak, static_cast<double>(std::fabs(sample)));
            sumOfSquares += static_cast<double>(sample) * sample;
        }
        // A chunk without a whole frame counts as silence, which also avoids dividing by zero.
        raise(m_average[channel], decibels(frames > 0 ? std::sqrt(sumOfSquares / frames) : 0));
        raise(m_peak[channel], decibels(peak));
    }
}

void VorleskSystemAudioInput::raise(Level& level, double decibels)
{
    // While a level is held, quieter chunks change nothing: after -6 dB, -12 dB is ignored.
    // Equality has to pass too, so that silence following a read brings the reported level down to
    // minus infinity.
    if (decibels >= level.held) {
        level.held = decibels;
        level.reported = decibels;
    }
}

double VorleskSystemAudioInput::take(Level& level)
{
    // Only the held value is reset, so the next chunk replaces the reported level whatever its
    // loudness, and a read before that chunk repeats the last answer.
    level.held = s_silence;
    return level.reported;
}

double VorleskSystemAudioInput::averageDecibelLevelForChannel(unsigned channel)
{
    return channel < m_channels ? take(m_average[channel]) : s_silence;
}

double VorleskSystemAudioInput::peakDecibelLevelForChannel(unsigned channel)
{
    return channel < m_channels ? take(m_peak[channel]) : s_silence;
}

unsigned VorleskSystemAudioInput::numberOfChannels() const
{
    return m_channels;
}
