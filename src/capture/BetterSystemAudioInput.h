#pragma once

#include "ULVOSystemAudioInput.h"

namespace QVXCapture {

// The recorded system audio: the monitor of the default output.
class BetterSystemAudioInput : public ULVOSystemAudioInput {
public:
    using ULVOSystemAudioInput::ULVOSystemAudioInput;
};

} // namespace QVXCapture
