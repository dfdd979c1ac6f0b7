#include "ULVOSystemAudioInput.h"

#include "AudioCaptureHandler.h"

namespace QVXCapture {

void ULVOSystemAudioInput::audioReceived(const uint8_t* bytes, uint32_t length)
{
    handler()->audioEvent(this, bytes, length, chunk().description);
}

void ULVOSystemAudioInput::deliverRead()
{
    audioReceived(chunk().bytes.data(), static_cast<uint32_t>(chunk().bytes.size()));
}

} // namespace QVXCapture
