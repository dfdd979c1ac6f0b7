/*
 * Opens a movie once, in the constructor, and keeps its duration and picture size as plain values.
 * The container's duration is preferred and the longest stream's is the fallback. An early return
 * leaves the zero defaults in place.
 */
#include "MovieProperties.h"

#include "LocalMediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

using FormatContext = media::InputFormatContextPtr;

FormatContext openMedia(const QString& path)
{
    // Names come from lists a portable drive brings along.
    FormatContext context = media::LocalMediaInput::open(path.toUtf8().toStdString());
    // Reads some packets to fill in what a header may lack; a negative result is an error and
    // counts as an unreadable file.
    if (!context || avformat_find_stream_info(context.get(), nullptr) < 0)
        return nullptr;
    return context;
}

double longestStreamSeconds(const AVFormatContext& context)
{
    double longest = 0.0;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        // An unknown duration is a negative marker, so it is passed over. Others count in
        // time_base units: 180000 at 1/90000 is 2 seconds.
        if (stream.duration > 0)
            longest = std::max(longest, stream.duration * av_q2d(stream.time_base));
    }
    return longest;
}

const AVStream* firstVideoStream(const AVFormatContext& context)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        const bool isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // Cover art is listed as a video stream too, and its size must not pass for the movie's.
        if (isVideo && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

} // namespace

MovieProperties::MovieProperties(const QString& path)
{
    // Files are named before their movies exist; that is no reason to log.
    if (!QFileInfo(path).isFile())
        return;
    const FormatContext context = openMedia(path);
    if (!context)
        return;
    // AV_TIME_BASE units are microseconds, so 2500000 gives 2.5 seconds.
    durationInSeconds_ = context->duration > 0 ? double(context->duration) / AV_TIME_BASE
                                               : longestStreamSeconds(*context);
    if (const AVStream* video = firstVideoStream(*context))
        naturalSize_ = QSizeF(video->codecpar->width, video->codecpar->height);
}
