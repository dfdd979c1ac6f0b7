#pragma once

#include "AudioStreamDescription.h"

#include <cstdint>
#include <vector>

namespace QVXCapture {

// A piece of audio from an audio source.
struct AudioChunk {
    std::vector<uint8_t> bytes;
    media::AudioStreamDescription description;
};

} // namespace QVXCapture
