#pragma once

#include "CursorImageInfo.h"
#include "QVXImage.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace QVXCapture {

// One frame from a video source: a fresh image, and the frame periods it stands for.
struct VideoFrame {
    std::shared_ptr<QVXImage> image;
    uint32_t framePeriods = 1;
    // The cursor over the frame, from sources that know it apart from the picture.
    std::shared_ptr<CursorImageInfo> cursor;
    // When it was captured, from sources that know it; the frame periods then follow from it.
    std::optional<std::chrono::steady_clock::time_point> captureTime;
};

} // namespace QVXCapture
