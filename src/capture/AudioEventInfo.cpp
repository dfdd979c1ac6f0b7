#include "AudioEventInfo.h"

namespace QVXCapture {

AudioEventInfo::AudioEventInfo(AudioInput* input, const uint8_t* bytes, uint32_t length,
                               const AudioStreamDescription& description)
    : m_input(input)
    , m_bytes(bytes)
    , m_length(length)
    , m_description(description)
{
}

AudioEventInfo::AudioEventInfo(AudioInput* input, std::shared_ptr<AudioSampleBuffer> sampleBuffer)
    : m_input(input)
    , m_bytes(nullptr)
    , m_length(0)
    , m_description(sampleBuffer ? sampleBuffer->description : AudioStreamDescription{})
    , m_sampleBuffer(std::move(sampleBuffer))
{
}

AudioEventInfo::AudioEventInfo(const AudioEventInfo& other)
    : m_input(other.m_input)
    , m_bytes(nullptr)
    , m_length(other.m_length)
    , m_description(other.m_description)
    , m_sampleBuffer(other.m_sampleBuffer)
{
    if (other.m_bytes != nullptr) {
        m_ownedBytes.assign(other.m_bytes, other.m_bytes + other.m_length);
        m_bytes = m_ownedBytes.data();
    }
}

double AudioEventInfo::durationInSeconds() const
{
    const uint64_t byteCount = m_length != 0 || !m_sampleBuffer ? m_length : m_sampleBuffer->bytes.size();
    return m_description.secondsForBytes(byteCount);
}

} // namespace QVXCapture
