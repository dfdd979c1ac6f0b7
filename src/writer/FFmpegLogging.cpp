/*
 * Sets FFmpeg's global log level once, even when threads race.
 */
#include "FFmpegLogging.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

void limitFFmpegLoggingToWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_WARNING); });
}
