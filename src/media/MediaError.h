#pragma once

#include <stdexcept>
#include <string>

namespace media {

// A failed step of the media layer; the text names the step and, for
// FFmpeg calls, FFmpeg's own explanation of the error code.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& step);
    MediaError(const std::string& step, int ffmpegError);

    // Throws when an FFmpeg call answered a negative error code.
    static void throwIfFailed(int result, const std::string& step);
};

} // namespace media
