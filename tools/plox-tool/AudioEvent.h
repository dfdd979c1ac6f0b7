#pragma once

#include "AudioChunk.h"

#include <memory>

namespace ploxtool {

// A block of PCM on its way to the audio track, as a pauser holds it.
struct AudioEvent {
    QVXCapture::AudioChunk chunk;

    std::unique_ptr<AudioEvent> clone() const { return std::make_unique<AudioEvent>(*this); }
    double durationInSeconds() const
    {
        const auto& description = chunk.description;
        return static_cast<double>(chunk.bytes.size()) / description.bytesPerFrameAllChannels() /
               description.sampleRate;
    }
};

} // namespace ploxtool
