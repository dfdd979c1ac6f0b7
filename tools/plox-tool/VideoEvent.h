#pragma once

#include "VideoFrame.h"

#include <memory>

namespace PLOX {
class VideoTrack;
}

namespace ploxtool {

// A frame on its way to its track, as a pauser holds it.
struct VideoEvent {
    QVXCapture::VideoFrame frame;
    double framesPerSecond = 0;
    PLOX::VideoTrack* track = nullptr;

    std::unique_ptr<VideoEvent> clone() const { return std::make_unique<VideoEvent>(*this); }
    double durationInSeconds() const { return frame.framePeriods / framesPerSecond; }
};

} // namespace ploxtool
