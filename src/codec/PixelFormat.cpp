/*
 * Answers how wide a pixel of each format is and reads single pixels as packed colour. toRGB picks
 * the bytes or bit fields by format, and the 16-bit formats pass through the scale helpers so that
 * every channel spans 0 to 255.
 */
#include "PixelFormat.h"

int32_t pixelFormatBytesPerPixel(_PixelFormat format)
{
    switch (format) {
    case kPixelFormatRGBA:
    case kPixelFormatARGB:
    case kPixelFormatBGRA:
        return 4;
    case kPixelFormatRGB:
    case kPixelFormatBGR:
        return 3;
    case kPixelFormatRGB565:
    case kPixelFormatBGR555:
        return 2;
    default:
        return 0;
    }
}

bool pixelFormatIsPlanar(_PixelFormat format)
{
    return format == kPixelFormatYV12 || format == kPixelFormatYV12Swapped;
}

namespace {

uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16;
}

// A full field of 31 gives exactly 255; values between are cut, not rounded, so 16 gives 4080 / 31
// = 131.
uint32_t scale5(uint32_t field) { return field * 255 / 31; }
uint32_t scale6(uint32_t field) { return field * 255 / 63; }

}

uint32_t toRGB(const uint8_t* pixel, _PixelFormat format)
{
    // Read before the format is looked at, so two bytes must be readable even for a format that
    // returns 0.
    const uint32_t word = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8;
    switch (format) {
    case kPixelFormatRGBA:
    case kPixelFormatRGB:
        return pack(pixel[0], pixel[1], pixel[2]);
    case kPixelFormatARGB:
        return pack(pixel[1], pixel[2], pixel[3]);
    case kPixelFormatBGRA:
    case kPixelFormatBGR:
        return pack(pixel[2], pixel[1], pixel[0]);
    case kPixelFormatRGB565:
        // Red is taken from the low five bits here but from the high ones in BGR555: the word
        // 0x001F is full red in this case and full blue in the next.
        return pack(scale5(word & 0x1F), scale6(word >> 5 & 0x3F), scale5(word >> 11 & 0x1F));
    case kPixelFormatBGR555:
        return pack(scale5(word >> 10 & 0x1F), scale5(word >> 5 & 0x1F), scale5(word & 0x1F));
    default:
        return 0;
    }
}
