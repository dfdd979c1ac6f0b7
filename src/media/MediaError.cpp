/*
 * Builds the text of media errors and turns negative FFmpeg results into exceptions. Zero and
 * positive results pass, because FFmpeg calls may answer with counts or indexes there.
 */
#include "MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace media {

namespace {

std::string describe(const std::string& step, int ffmpegError)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ffmpegError, text, sizeof text);
    return step + ": " + text;
}

} // namespace

MediaError::MediaError(const std::string& step)
    : std::runtime_error(step)
{
}

MediaError::MediaError(const std::string& step, int ffmpegError)
    : std::runtime_error(describe(step, ffmpegError))
{
}

void MediaError::throwIfFailed(int result, const std::string& step)
{
    if (result < 0)
        throw MediaError(step, result);
}

} // namespace media
