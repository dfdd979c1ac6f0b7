#pragma once

#include "CursorImageInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QVXCapture {

// One compressed screen frame with the cursor that belongs over it.
struct CompressedCaptureBuffer {
    std::shared_ptr<const std::vector<uint8_t>> sample;
    uint32_t numFramePeriods = 1;
    double frameRate = 0;
    bool isSync = false;
    std::shared_ptr<CursorImageInfo> cursor; // none when the frame carries no cursor image

    std::unique_ptr<CompressedCaptureBuffer> clone() const { return std::make_unique<CompressedCaptureBuffer>(*this); }
    double durationInSeconds() const { return frameRate > 0 ? numFramePeriods / frameRate : 0; }
};

} // namespace QVXCapture
