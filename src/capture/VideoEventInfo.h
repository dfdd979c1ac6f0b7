#pragma once

#include "QVXImage.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

class VideoEventIssuer;

// A camera frame on its way through a pauser: its pixel buffer and its display time and
// duration in units of the time scale.
struct VideoEventInfo {
    VideoEventIssuer* issuer = nullptr;
    std::shared_ptr<QVXImage> pixelBuffer;
    int64_t displayTime = 0;
    int64_t displayDuration = 0;
    int32_t timeScale = 0;

    std::unique_ptr<VideoEventInfo> clone() const { return std::make_unique<VideoEventInfo>(*this); }
    double durationInSeconds() const
    {
        return timeScale > 0 ? static_cast<double>(displayDuration) / timeScale : 0;
    }
};

} // namespace QVXCapture
