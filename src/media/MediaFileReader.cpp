/*
 * Pulls decoded frames out of a media file in one pass and pushes them to a callback, whose false
 * answer stops the reading. The video path scales each wanted frame into one reused buffer of
 * packed pixels and passes that on, and videoFrames copies the buffer into vectors it owns. The
 * audio path appends each frame's samples to one vector. Nothing is kept between calls: each opens
 * the file anew and frees its FFmpeg objects on return or throw.
 */
#include "MediaFileReader.h"

#include "FFmpegHandles.h"
#include "LocalMediaInput.h"
#include "MediaError.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace media {

void MediaFileReader::decode(const std::string& path, AVMediaType type, const std::function<bool(const AVFrame*)>& keep)
{
    const InputFormatContextPtr input = LocalMediaInput::open(path);
    if (!input)
        throw MediaError("cannot open " + path);
    avformat_find_stream_info(input.get(), nullptr);
    const int stream = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    if (stream < 0)
        throw MediaError("no stream of the wanted kind in " + path);
    const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    // The codec is checked here and not before the allocation, since avcodec_alloc_context3
    // accepts a null codec.
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw MediaError("cannot decode " + path);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool more = true;
    while (more && av_read_frame(input.get(), packet.get()) >= 0) {
        // One packet may yield no frame or several, so the decoder is emptied before the next
        // packet is sent.
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            while (more && avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
                more = keep(frame.get());
        av_packet_unref(packet.get());
    }
}

void MediaFileReader::forEachVideoFrame(const std::string& path, AVPixelFormat format, int width, int height,
                                        int frameStep, const std::function<bool(const uint8_t*, int)>& keep)
{
    // The line size, not bits per pixel over 8: 15-bit formats fill two bytes a pixel.
    const int rowBytes = av_image_get_linesize(format, width, 0);
    // The scaler gets one plane pointer and one stride below, so a planar format such as YUV420P
    // is refused.
    if (rowBytes <= 0 || height <= 0 || av_pix_fmt_count_planes(format) != 1)
        throw MediaError("cannot read frames as packed pixels of the asked format and size");
    std::vector<uint8_t> pixels(size_t(rowBytes) * size_t(height));
    ScalerPtr scaler;
    int index = 0;
    decode(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame) {
        // Skipped frames are counted too: with a frameStep of 3, frames 0, 3 and 6 are kept.
        if (index++ % frameStep != 0)
            return true;
        // sws_getCachedContext reuses the old context or frees it, so the pointer must let go of
        // it first; otherwise reset would free it a second time.
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                          width, height, format, SWS_POINT, nullptr, nullptr, nullptr));
        uint8_t* planes[1] = {pixels.data()};
        const int strides[1] = {rowBytes};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        return keep(pixels.data(), rowBytes);
    });
}

std::vector<std::vector<uint8_t>> MediaFileReader::videoFrames(const std::string& path, AVPixelFormat format, int width,
                                                               int height, size_t count)
{
    std::vector<std::vector<uint8_t>> frames;
    forEachVideoFrame(path, format, width, height, 1, [&](const uint8_t* pixels, int rowBytes) {
        // The pixel buffer is overwritten by the next frame, so its bytes are copied out here.
        frames.emplace_back(pixels, pixels + size_t(rowBytes) * size_t(height));
        return frames.size() < count;
    });
    return frames;
}

std::vector<int16_t> MediaFileReader::monoSamples(const std::string& path)
{
    std::vector<int16_t> samples;
    decode(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame) {
        const auto* pcm = reinterpret_cast<const int16_t*>(frame->data[0]);
        samples.insert(samples.end(), pcm, pcm + frame->nb_samples);
        return true;
    });
    return samples;
}

} // namespace media
