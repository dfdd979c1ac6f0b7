#include "AudioInput.h"

#include "AudioCaptureHandler.h"
#include "DeliveryGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QVXCapture {

namespace {

// Below this, a lag of the sound behind the recording clock is left alone: it is the jitter of
// the source's reads, not lost sound. Sound is never dropped for being early, so the jitter
// can add silence at most once, never again and again.
constexpr double s_gapToleranceSeconds = 0.02;
// Silence goes to the handler in pieces of at most this many frames.
constexpr uint64_t s_silencePieceFrames = 44100;

template <typename Sample>
float peakOf(const uint8_t* bytes, uint32_t length, float fullScale)
{
    float peak = 0;
    for (size_t offset = 0; offset + sizeof(Sample) <= length; offset += sizeof(Sample)) {
        Sample sample;
        std::memcpy(&sample, bytes + offset, sizeof sample);
        peak = std::max(peak, std::fabs(static_cast<float>(sample)) / fullScale);
    }
    return std::min(peak, 1.0f);
}

} // namespace

AudioInput::AudioInput(DeliveryGate& gate, std::unique_ptr<CaptureSource<AudioChunk>> source)
    : CaptureInput(gate)
    , m_source(std::move(source))
{
}

bool AudioInput::openSource()
{
    return m_source && (m_handler || !needsHandler()) && m_source->open();
}

bool AudioInput::readNext()
{
    return m_source->read(m_chunk);
}

void AudioInput::interruptSource()
{
    if (m_source)
        m_source->interrupt();
}

void AudioInput::discardHeldBySource()
{
    if (m_source)
        m_source->discardHeld();
}

void AudioInput::deliverRead()
{
    if (capturedBeforeOpening())
        return;
    deliverSilenceBefore();
    deliverAudio(m_chunk.bytes.data(), static_cast<uint32_t>(m_chunk.bytes.size()));
    const uint32_t frameBytes = m_chunk.description.bytesPerFrameAllChannels();
    if (frameBytes != 0)
        m_framesDelivered += m_chunk.bytes.size() / frameBytes;
}

// The server may still hand over sound from before the start or from a pause, whatever was
// discarded at the opening: none of it belongs in the recording.
bool AudioInput::capturedBeforeOpening()
{
    const media::AudioStreamDescription& format = m_chunk.description;
    const uint32_t frameBytes = format.bytesPerFrameAllChannels();
    if (!m_chunk.captureTime || frameBytes == 0 || !(format.sampleRate > 0))
        return false;
    const std::chrono::duration<double> length(double(m_chunk.bytes.size() / frameBytes) / format.sampleRate);
    return gate().precedesOpening(*m_chunk.captureTime
                                  + std::chrono::duration_cast<std::chrono::steady_clock::duration>(length));
}

void AudioInput::deliverSilenceBefore()
{
    const media::AudioStreamDescription& format = m_chunk.description;
    const uint32_t frameBytes = format.bytesPerFrameAllChannels();
    if (!m_chunk.captureTime || frameBytes == 0 || !(format.sampleRate > 0))
        return;
    const double missing = gate().recordingTime(*m_chunk.captureTime) * format.sampleRate
        - static_cast<double>(m_framesDelivered);
    if (missing < s_gapToleranceSeconds * format.sampleRate)
        return;
    const auto frames = static_cast<uint64_t>(missing);
    const std::vector<uint8_t> silence(std::min(frames, s_silencePieceFrames) * frameBytes, 0);
    for (uint64_t left = frames; left > 0;) {
        const uint64_t piece = std::min(left, s_silencePieceFrames);
        deliverAudio(silence.data(), static_cast<uint32_t>(piece * frameBytes));
        left -= piece;
    }
    m_framesDelivered += frames;
}

void AudioInput::deliverAudio(const uint8_t* bytes, uint32_t length)
{
    m_handler->audioEvent(this, bytes, length, m_chunk.description);
    reportLevel(bytes, length);
}

void AudioInput::reportLevel(const uint8_t* bytes, uint32_t length)
{
    std::atomic<float>* level = m_handler->getLevelContainer();
    if (level == nullptr)
        return;
    const media::AudioStreamDescription& format = m_chunk.description;
    if (format.isFloat() && format.bitsPerChannel == 32)
        *level = peakOf<float>(bytes, length, 1.0f);
    else if (!format.isFloat() && format.bitsPerChannel == 16)
        *level = peakOf<int16_t>(bytes, length, 32768.0f);
}

} // namespace QVXCapture
