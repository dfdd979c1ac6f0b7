/*
 * Carries one audio event, borrowing the caller's bytes until it is copied, and works out how long
 * it lasts.
 */
#include "AudioEventInfo.h"

namespace QVXCapture {

AudioEventInfo::AudioEventInfo(AudioInput* input, const uint8_t* bytes, uint32_t length,
                               const media::AudioStreamDescription& description)
    : m_input(input)
    , m_bytes(bytes)
    , m_length(length)
    , m_description(description)
{
}

// m_description is declared before m_sampleBuffer and so initialized first, while the parameter
// has not yet been moved from.
AudioEventInfo::AudioEventInfo(AudioInput* input, std::shared_ptr<AudioSampleBuffer> sampleBuffer)
    : m_input(input)
    , m_bytes(nullptr)
    , m_length(0)
    , m_description(sampleBuffer ? sampleBuffer->description : media::AudioStreamDescription{})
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
    // Null bytes stay null, so a copied silence keeps its length and remains silence.
    if (other.m_bytes != nullptr) {
        m_ownedBytes.assign(other.m_bytes, other.m_bytes + other.m_length);
        m_bytes = m_ownedBytes.data();
    }
}

double AudioEventInfo::durationInSeconds() const
{
    // The buffer's size counts only when no length was given. 17640 bytes in 4-byte frames at
    // 44100 Hz are 4410 frames, or 0.1 s.
    const uint64_t byteCount = m_length != 0 || !m_sampleBuffer ? m_length : m_sampleBuffer->bytes.size();
    const uint32_t frameBytes = m_description.bytesPerFrameAllChannels();
    if (frameBytes == 0 || m_description.sampleRate <= 0)
        return 0;
    return static_cast<double>(byteCount / frameBytes) / m_description.sampleRate;
}

} // namespace QVXCapture
