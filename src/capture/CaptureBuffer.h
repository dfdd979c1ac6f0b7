#pragma once

#include "QVXImage.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

// One screen frame: the image and how many frame periods it stands for (more than 1 when the
// screen did not change or frames were skipped). Delivered images are never written to again.
struct CaptureBuffer {
    std::shared_ptr<QVXImage> image;
    uint32_t numFramePeriods = 1;
};

} // namespace QVXCapture
