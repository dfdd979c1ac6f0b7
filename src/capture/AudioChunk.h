#pragma once

#include "AudioStreamDescription.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace QVXCapture {

// A piece of audio from an audio source.
struct AudioChunk {
    std::vector<uint8_t> bytes;
    media::AudioStreamDescription description;
    // When its first frame was captured, from sources that know it.
    std::optional<std::chrono::steady_clock::time_point> captureTime;
};

} // namespace QVXCapture
