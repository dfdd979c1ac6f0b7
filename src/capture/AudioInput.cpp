#include "AudioInput.h"

#include "AudioCaptureHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QVXCapture {

namespace {

template <typename Sample>
float peakOf(const std::vector<uint8_t>& bytes, float fullScale)
{
    float peak = 0;
    for (size_t offset = 0; offset + sizeof(Sample) <= bytes.size(); offset += sizeof(Sample)) {
        Sample sample;
        std::memcpy(&sample, bytes.data() + offset, sizeof sample);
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
    m_handler->audioEvent(this, m_chunk.bytes.data(), static_cast<uint32_t>(m_chunk.bytes.size()),
                          m_chunk.description);
    reportLevel();
}

void AudioInput::reportLevel()
{
    float* level = m_handler->getLevelContainer();
    if (level == nullptr)
        return;
    const media::AudioStreamDescription& format = m_chunk.description;
    if (format.isFloat() && format.bitsPerChannel == 32)
        *level = peakOf<float>(m_chunk.bytes, 1.0f);
    else if (!format.isFloat() && format.bitsPerChannel == 16)
        *level = peakOf<int16_t>(m_chunk.bytes, 32768.0f);
}

} // namespace QVXCapture
