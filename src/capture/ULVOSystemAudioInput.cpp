/*
 * Hands each block of system audio on to the handler unchanged, together with the format of this
 * input's chunk.
 */
#include "ULVOSystemAudioInput.h"

#include "AudioCaptureHandler.h"

namespace QVXCapture {

void ULVOSystemAudioInput::audioReceived(const uint8_t* bytes, uint32_t length)
{
    handler()->audioEvent(this, bytes, length, chunk().description);
}

void ULVOSystemAudioInput::deliverAudio(const uint8_t* bytes, uint32_t length)
{
    audioReceived(bytes, length);
}

} // namespace QVXCapture
