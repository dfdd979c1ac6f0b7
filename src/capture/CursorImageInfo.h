#pragma once

#include "QVXImage.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

// The cursor as it was over a compressed screen frame.
struct CursorImageInfo {
    std::shared_ptr<QVXImage> image;
    uint64_t identifier = 0;
    float hotspotX = 0;
    float hotspotY = 0;
    // The cursor is shown when both are set.
    bool isVisible = false;
    bool isOnScreen = false;
};

} // namespace QVXCapture
