#pragma once

#include "PLOXTrack.h"

namespace PLOX {

class VideoTrack : public PLOXTrack {
public:
    // The frame lasts framePeriods periods of the track's frame rate; a row
    // bytes value of -1 means width x 4. The pixels may be reused on return.
    virtual void encodeFrame(const std::uint8_t* pixels, std::uint32_t framePeriods, std::uint32_t pixelFormat,
                             int rowBytes) = 0;
};

} // namespace PLOX
