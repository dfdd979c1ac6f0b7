#pragma once

#include "AudioStreamDescription.h"

#include <cstdint>
#include <vector>

namespace QVXCapture {

// Audio the engine hands over retained: contiguous bytes and their description.
struct AudioSampleBuffer {
    std::vector<uint8_t> bytes;
    media::AudioStreamDescription description;
};

} // namespace QVXCapture
