#pragma once

#include "AudioStreamDescription.h"

#include <cstdint>

namespace QVXCapture {

// Receives the mixed audio, on the mixer's own thread.
class AudioInputMixerOutputHandler {
public:
    virtual ~AudioInputMixerOutputHandler() = default;
    virtual void audioInputOutputtedData(const uint8_t* bytes, uint32_t count,
                                         const media::AudioStreamDescription& description) = 0;
};

} // namespace QVXCapture
