// Writes a few real samples as the fuzzer's starting corpus:
// qvx2-seed-corpus DIR
#include "FenwaH263.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // formatIndex is the position of the format in the fuzzer's own table, so the two must change
    // together. The 37x21 frame is no multiple of the 16x8 block.
    const struct {
        int width, height;
        _PixelFormat format;
        uint8_t formatIndex;
    } frames[] = {{16, 8, kPixelFormatBGRA, 0}, {37, 21, kPixelFormatRGB, 3}, {64, 32, kPixelFormatBGRA, 0}};
    int n = 0;
    for (const auto& f : frames) {
        const int bytesPerPixel = pixelFormatBytesPerPixel(f.format);
        // The same three padding bytes per row as in the fuzzer.
        const int64_t rowBytes = int64_t(f.width) * bytesPerPixel + 3;
        std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(f.height));
        // A fixed pattern, so every run starts from the same pixels.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 7 + i / 97 * 31) % 251);
        FenwaH263 codec(2, 8, false);
        codec.init(f.width, f.height, rowBytes, f.format);
        std::vector<uint8_t> sample(size_t(FenwaH263::requiredEncodeBufferSize(f.width, f.height)));
        const int32_t length = codec.compressFrame(pixels.data(), pixels.size(), nullptr, sample.data(), sample.size());
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return 1;
        // Inverts the fuzzer's 1 + byte % 64 and 1 + byte % 32: width 64 is stored as 63. Larger
        // frames than 64x32 would not come back.
        const uint8_t header[3] = {uint8_t(f.width - 1), uint8_t(f.height - 1), f.formatIndex};
        std::fwrite(header, 1, 3, out);
        std::fwrite(sample.data(), 1, size_t(length), out);
        std::fclose(out);
    }
    return 0;
}
