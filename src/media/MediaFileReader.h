#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace media {

// Decodes media files (the shared screen captures and speech) for
// benchmarks, tests and tools. Failures are thrown as MediaError.
class MediaFileReader {
public:
    // Each decoded frame of the file's best stream of the type, until keep
    // returns false.
    static void decode(const std::string& path, AVMediaType type, const std::function<bool(const AVFrame*)>& keep);

    // Every frameStep-th video frame as packed pixels of the format and size,
    // rows tightly packed, until keep returns false.
    static void forEachVideoFrame(const std::string& path, AVPixelFormat format, int width, int height, int frameStep,
                                  const std::function<bool(const uint8_t* pixels, int rowBytes)>& keep);
    // The first count video frames, so.
    static std::vector<std::vector<uint8_t>> videoFrames(const std::string& path, AVPixelFormat format, int width,
                                                         int height, size_t count);
    // The whole of a mono 16-bit audio stream.
    static std::vector<int16_t> monoSamples(const std::string& path);
};

} // namespace media
