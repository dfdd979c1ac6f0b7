/*
 * Opens a media file through FFmpeg, limited to the file protocol and a fixed list of container
 * and image formats.
 */
#include "LocalMediaInput.h"

namespace media {

namespace {

constexpr char localMediaFormats[] =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,flv,asf,wav,mp3,aac,ogg,flac,"
    "image2,png_pipe,jpeg_pipe,bmp_pipe,gif,gif_pipe,tiff_pipe,webp_pipe";

} // namespace

InputFormatContextPtr LocalMediaInput::open(const std::string& path, int* error)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", localMediaFormats, 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, path.c_str(), nullptr, &options);
    // Opening leaves unused options in the dictionary, so it is freed on success and failure
    // alike.
    av_dict_free(&options);
    if (error)
        *error = opened;
    // On failure avformat_open_input has already freed the context, so there is nothing to own.
    return opened < 0 ? nullptr : InputFormatContextPtr(context);
}

} // namespace media
