#pragma once

#include <cstdint>
#include <string>

namespace QVXCapture {

// A camera a recording can use: its identifier for createCameraSource, the
// name shown to the presenter and the size of the pictures it delivers now.
struct CameraDevice {
    std::string uniqueID;
    std::string localizedName;
    uint32_t width = 0;
    uint32_t height = 0;
};

} // namespace QVXCapture
