#pragma once

#include <cstdint>

// The codec's pixel formats. Multi-byte words are little-endian.
enum _PixelFormat : uint32_t {
    kPixelFormatRGBA = 1,
    kPixelFormatARGB = 2,
    kPixelFormatBGRA = 3,
    kPixelFormatRGB = 4,
    kPixelFormatBGR = 5,
    kPixelFormatRGB565 = 6,
    kPixelFormatBGR555 = 7,
    kPixelFormatYV12 = 8,
    kPixelFormatYV12Swapped = 9,
};

// 0 for the planar formats and for values that are no format of the codec.
int32_t pixelFormatBytesPerPixel(_PixelFormat format);
bool pixelFormatIsPlanar(_PixelFormat format);
// One pixel's colour as R + G * 256 + B * 65536; 0 for formats without pixels.
uint32_t toRGB(const uint8_t* pixel, _PixelFormat format);
