#pragma once

#include "FFmpegHandles.h"

#include <cstdint>
#include <vector>

namespace media {

// Scales pictures of 8-bit four-channel pixels (any channel order: each
// channel is scaled on its own) to another size, or a decoded frame of any
// pixel format straight into such a picture, converting as it scales.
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
    // The destination's four channels are in destinationFormat's order.
    void scale(const AVFrame* source, const Image& destination, AVPixelFormat destinationFormat);

private:
    static constexpr uint32_t kVectorPixels = 16;

    void prepare(int width, int height, AVPixelFormat sourceFormat, const Image& destination,
                 AVPixelFormat destinationFormat);
    void run(const uint8_t* const* sourcePlanes, const int* sourceStrides, int sourceHeight, const Image& destination);

    ScalerPtr m_scaler;
    std::vector<uint8_t> m_staging;
};

} // namespace media
