/*
 * Opens a movie file with libavformat and turns the codec parameters of its video streams into a
 * four-character code and a readable name. The owning handle closes the file on return, and a file
 * that cannot be opened or analysed gives an empty list.
 */
#include "VideoCodecProbe.h"

#include "FFmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {

namespace {

InputFormatContextPtr openLocalFile(const std::string& path)
{
    // The file was chosen by a person, but it is still outside input: open
    // nothing but the local file itself.
    AVDictionary* options = nullptr;
    // The whitelist also governs what a demuxer opens in turn, such as the segments of a playlist.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, path.c_str(), nullptr, &options);
    // Options the call did not consume come back in the dictionary and are freed here on success
    // and failure alike. A failed open frees the context itself, so ownership starts only
    // afterwards.
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    InputFormatContextPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return owned;
}

uint32_t codecTag(const AVCodecParameters& parameters)
{
    if (parameters.codec_tag != 0)
        return parameters.codec_tag;
    // Formats that store no tag of their own get the one a movie file would use.
    const AVCodecTag* const tables[] = { avformat_get_mov_video_tags(), nullptr };
    // A codec the table lacks gives 0, which fourCharacters turns into empty text.
    return av_codec_get_tag(tables, parameters.codec_id);
}

std::string fourCharacters(uint32_t tag)
{
    if (tag == 0)
        return {};
    std::string code;
    // The first character sits in the lowest byte: 0x31637661 reads "avc1".
    for (int shift = 0; shift < 32; shift += 8)
        code += char((tag >> shift) & 0xff);
    return code;
}

std::string displayName(AVCodecID id)
{
    if (id == AV_CODEC_ID_H264)
        return "H.264";
    if (id == AV_CODEC_ID_QTRLE)
        return "Animation";
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && descriptor->long_name ? descriptor->long_name : "Unknown";
}

} // namespace

std::vector<VideoCodecProbe::Stream> VideoCodecProbe::videoStreams(const std::string& path)
{
    std::vector<Stream> streams;
    const InputFormatContextPtr context = openLocalFile(path);
    if (!context)
        return streams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        streams.push_back({ fourCharacters(codecTag(*stream.codecpar)), displayName(stream.codecpar->codec_id) });
    }
    return streams;
}

} // namespace media
