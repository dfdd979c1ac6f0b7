#pragma once

#include "CaptureBuffer.h"

#include <memory>

namespace QVXCapture {

class VideoEventIssuer;

// A screen frame on its way through a pauser.
struct ScreenVideoEventInfo {
    VideoEventIssuer* issuer = nullptr;
    CaptureBuffer buffer;
    double frameRate = 0;

    std::unique_ptr<ScreenVideoEventInfo> clone() const { return std::make_unique<ScreenVideoEventInfo>(*this); }
    double durationInSeconds() const { return frameRate > 0 ? buffer.numFramePeriods / frameRate : 0; }
};

} // namespace QVXCapture
