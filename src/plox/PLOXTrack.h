#pragma once

#include "TrackTagType.h"

#include <cstdint>

namespace PLOX {

// One track of a PLOX file, made by the writer's factories.
class PLOXTrack {
public:
    virtual ~PLOXTrack() = default;
    virtual std::uint32_t trackId() const = 0;
    // Writes whatever the track's encoder still holds.
    virtual void finalize() = 0;
    // Duration and rendering offset are in the track's time-scale units.
    virtual bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                     std::uint64_t renderingOffset, bool isSync) = 0;
    // Seconds of media written.
    virtual double duration() = 0;
    virtual TrackTagType trackTag() const = 0;
};

} // namespace PLOX
