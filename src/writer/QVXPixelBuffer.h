#pragma once

#include <cstdint>

// A view of an image's pixel memory as a video pixel buffer: it copies
// nothing and is valid only while the image's memory lives.
struct QVXPixelBuffer {
    unsigned char* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t rowBytes = 0;
};
