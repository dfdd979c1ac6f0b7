#include "MovieProperties.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

constexpr char localMediaFormats[] =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,flv,asf,wav,mp3,aac,ogg,flac,"
    "image2,png_pipe,jpeg_pipe,bmp_pipe,gif,gif_pipe,tiff_pipe,webp_pipe";

FormatContext openMedia(const QString& path)
{
    // Names come from lists a portable drive brings along: open nothing but a
    // local file, and only as a single-file media format (no playlists).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", localMediaFormats, 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, path.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    FormatContext owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return owned;
}

double longestStreamSeconds(const AVFormatContext& context)
{
    double longest = 0.0;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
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
    durationInSeconds_ = context->duration > 0 ? double(context->duration) / AV_TIME_BASE
                                               : longestStreamSeconds(*context);
    if (const AVStream* video = firstVideoStream(*context))
        naturalSize_ = QSizeF(video->codecpar->width, video->codecpar->height);
}
