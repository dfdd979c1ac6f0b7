#pragma once

#include "AudioSampleBuffer.h"
#include "AudioStreamDescription.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QVXCapture {

class AudioInput;

// Audio on its way through a pauser: the input's bytes, or a retained sample buffer, or only
// a length (silence). Copies own their bytes.
class AudioEventInfo {
public:
    AudioEventInfo(AudioInput* input, const uint8_t* bytes, uint32_t length, const media::AudioStreamDescription& description);
    AudioEventInfo(AudioInput* input, std::shared_ptr<AudioSampleBuffer> sampleBuffer);
    AudioEventInfo(const AudioEventInfo& other);
    AudioEventInfo& operator=(const AudioEventInfo&) = delete;

    AudioInput* input() const { return m_input; }
    const uint8_t* bytes() const { return m_bytes; }
    uint32_t length() const { return m_length; }
    const media::AudioStreamDescription& description() const { return m_description; }
    const std::shared_ptr<AudioSampleBuffer>& sampleBuffer() const { return m_sampleBuffer; }

    std::unique_ptr<AudioEventInfo> clone() const { return std::make_unique<AudioEventInfo>(*this); }
    double durationInSeconds() const;

private:
    AudioInput* m_input;
    const uint8_t* m_bytes;
    uint32_t m_length;
    media::AudioStreamDescription m_description;
    std::shared_ptr<AudioSampleBuffer> m_sampleBuffer;
    std::vector<uint8_t> m_ownedBytes;
};

} // namespace QVXCapture
