#pragma once

#include "AudioInput.h"

#include <cstdint>

namespace QVXCapture {

// System audio as the output driver hands it over: interleaved 32-bit floats.
class ULVOSystemAudioInput : public AudioInput {
public:
    using AudioInput::AudioInput;

    virtual void audioReceived(const uint8_t* bytes, uint32_t length);

protected:
    void deliverAudio(const uint8_t* bytes, uint32_t length) override;
};

} // namespace QVXCapture
