#pragma once

#include "I420Planes.h"
#include "PixelFormat.h"
#include "YUVBlock16x8.h"

#include <cstdint>

// Whole pictures to the 4:2:0 planes a video encoder takes, through the
// codec's block converters of the best processor class this machine has:
// the luma as the codec computes it, each chroma sample the mean of a 2x2
// square.
class I420FrameConverter {
public:
    // A packed format the codec converts to YUV; others throw
    // std::invalid_argument.
    explicit I420FrameConverter(_PixelFormat format);

    // width x height pixels, row r at pixels + r * rowBytes, into planes of
    // the even width and height at or above them: an odd picture's last
    // column and row are repeated once. Reads nothing outside the picture.
    void convert(const uint8_t* pixels, int64_t rowBytes, int width, int height, const I420Planes& planes) const;

private:
    void convertEdgeBlock(const uint8_t* pixels, int64_t rowBytes, int width, int height,
                          const I420Planes& planes) const;

    YUVEncoder m_encoder;
    I420Writer m_writer;
    int m_bytesPerPixel;
};
