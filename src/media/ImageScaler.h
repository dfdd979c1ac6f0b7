#pragma once

#include "FFmpegHandles.h"

#include <cstdint>

namespace media {

// Scales pictures of 8-bit four-channel pixels (any channel order: each
// channel is scaled on its own) to another size.
class ImageScaler {
public:
    struct Image {
        uint8_t* pixels;
        uint32_t width;
        uint32_t height;
        uint32_t rowBytes;
    };
    struct Size {
        uint32_t width;
        uint32_t height;
    };

    // The largest size of the same proportions that fits within the bounds;
    // a size that fits already is kept.
    static Size sizeToFit(Size size, Size bounds);

    void scale(const Image& source, const Image& destination);

private:
    ScalerPtr m_scaler;
};

} // namespace media
