#pragma once

#include "PLOXTrack.h"

namespace PLOX {

class AudioTrack : public PLOXTrack {
public:
    // Interleaved PCM in the track's audio format.
    virtual void writeData(const std::uint8_t* bytes, int length) = 0;
};

} // namespace PLOX
