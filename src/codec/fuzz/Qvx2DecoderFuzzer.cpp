// Feeds arbitrary bytes to the QVX2 decoder as samples of a small frame.
// The first three bytes choose the frame's width, height and pixel format.
#include "FenwaH263.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const _PixelFormat formats[] = {kPixelFormatBGRA, kPixelFormatRGBA, kPixelFormatARGB, kPixelFormatRGB,
                                           kPixelFormatBGR};
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 32;
    const _PixelFormat format = formats[data[2] % 5];
    const int64_t rowBytes = int64_t(width) * pixelFormatBytesPerPixel(format) + 3;
    FenwaH263 codec(2, 8, true);
    codec.init(width, height, rowBytes, format);
    std::vector<uint8_t> frame(size_t(rowBytes) * size_t(height));
    // A sample copied into a buffer of its own size, so that any read past
    // its end is caught.
    std::vector<uint8_t> sample(data + 3, data + size);
    codec.decompressFrame(sample.data(), sample.size(), frame.data(), frame.size());
    return 0;
}
