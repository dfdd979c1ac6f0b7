/*
 * Makes short test streams in memory: a drawn pattern goes through libx264 and a 440 Hz sine
 * through the AAC encoder, and the packets are collected with their timing. Both paths open the
 * encoder, read its extradata, then refill one reused frame, send it and drain the packets that
 * are ready. A null frame at the end flushes what the encoder still holds. H.264 packets are
 * rewritten from Annex B to length-prefixed units before they are stored.
 */
#include "EncodedMedia.h"

#include "AvccConverter.h"
#include "FFmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace {

constexpr int framesPerSecond = 15;
constexpr uint32_t videoTimeScale = 15000;
// 15000 / 15 = 1000 ticks with no remainder, so frame durations are exact in this time scale.
constexpr uint32_t ticksPerFrame = videoTimeScale / framesPerSecond;

using CodecContext = media::CodecContextPtr;
using Frame = media::FramePtr;
using Packet = media::PacketPtr;

void check(int result, const char* step)
{
    if (result < 0)
        throw std::runtime_error(std::string(step) + " failed: " + std::to_string(result));
}

// The configure callback runs between allocation and opening because avcodec_open2 reads the
// settings it makes.
CodecContext openEncoder(const char* name, const std::function<void(AVCodecContext*)>& configure)
{
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr)
        throw std::runtime_error(std::string("no encoder ") + name);
    CodecContext context(avcodec_alloc_context3(codec));
    configure(context.get());
    // Puts the parameter sets or the AudioSpecificConfig in extradata, where both callers look for
    // them once the encoder is open.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(context.get(), codec, nullptr), "avcodec_open2");
    return context;
}

// The NAL units of Annex B data except the parameter sets, which an MP4
// track keeps in its sample description.
std::vector<std::span<const uint8_t>> sliceUnits(const uint8_t* data, int size)
{
    std::vector<std::span<const uint8_t>> units;
    for (auto unit : media::AvccConverter::splitAnnexB({data, size_t(size)})) {
        const uint8_t type = media::AvccConverter::nalType(unit);
        if (type != media::AvccConverter::kNalTypeSPS && type != media::AvccConverter::kNalTypePPS)
            units.push_back(unit);
    }
    return units;
}

std::vector<uint8_t> lengthPrefixed(const std::vector<std::span<const uint8_t>>& units)
{
    std::vector<uint8_t> out;
    for (const auto& unit : units) {
        const uint32_t length = uint32_t(unit.size());
        // The length goes out high byte first: a unit of 300 bytes gets 00 00 01 2C in front.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(length >> shift));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// Luma is a diagonal ramp that shifts by 7 per frame and wraps at 256: at x = y = 0, frame 37
// gives 259, stored as 3. The chroma planes drift by 1 and 2 per frame. Rows are stepped by
// linesize, which can exceed the width because of padding.
void drawPattern(AVFrame* frame, int index)
{
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + index * 7);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < frame->height / 2; ++y)
            for (int x = 0; x < frame->width / 2; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(128 + plane * index);
}

// Runs until the encoder has no packet to give, which is normal both between frames and after the
// flush. The one packet is reused and unreferenced after each call, so the sink must copy the
// bytes it wants to keep.
template <typename Sink>
void drain(AVCodecContext* context, AVPacket* packet, Sink&& sink)
{
    while (avcodec_receive_packet(context, packet) == 0) {
        sink(packet);
        av_packet_unref(packet);
    }
}

}  // namespace

EncodedVideo EncodedMedia::h264(int frames, uint16_t width, uint16_t height, bool withBFrames)
{
    CodecContext context = openEncoder("libx264", [&](AVCodecContext* c) {
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = {1, framesPerSecond};
        c->gop_size = framesPerSecond;
        c->max_b_frames = withBFrames ? 2 : 0;
        c->thread_count = 1;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        // With b-adapt=0 x264 places B-frames in a fixed pattern instead of deciding by picture
        // content.
        if (withBFrames)
            av_opt_set(c->priv_data, "x264-params", "bframes=2:b-adapt=0", 0);
    });
    EncodedVideo video{videoTimeScale, width, height, {}, {}, {}};
    for (auto unit : media::AvccConverter::splitAnnexB({context->extradata, size_t(context->extradata_size)})) {
        const uint8_t type = media::AvccConverter::nalType(unit);
        if (type == media::AvccConverter::kNalTypeSPS)
            video.sequenceParameterSet.assign(unit.begin(), unit.end());
        else if (type == media::AvccConverter::kNalTypePPS)
            video.pictureParameterSet.assign(unit.begin(), unit.end());
    }
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
    Packet packet(av_packet_alloc());
    auto keep = [&](const AVPacket* p) {
        // Both timestamps count frames, so their difference is scaled to ticks: pts 3 with dts 1
        // gives 2 * 1000 = 2000. The cast to unsigned relies on pts not being below dts.
        video.packets.push_back({lengthPrefixed(sliceUnits(p->data, p->size)), ticksPerFrame, uint32_t(p->pts - p->dts) * ticksPerFrame,
                                 (p->flags & AV_PKT_FLAG_KEY) != 0});
    };
    for (int index = 0; index < frames; ++index) {
        // The encoder may still hold a reference to the previous picture's buffer; drawing without
        // this call could change a frame that is waiting to be encoded.
        check(av_frame_make_writable(frame.get()), "av_frame_make_writable");
        drawPattern(frame.get(), index);
        frame->pts = index;
        check(avcodec_send_frame(context.get(), frame.get()), "avcodec_send_frame");
        drain(context.get(), packet.get(), keep);
    }
    // A null frame starts the flush, which releases delayed pictures; no further frame can be sent
    // afterwards.
    check(avcodec_send_frame(context.get(), nullptr), "avcodec_send_frame");
    drain(context.get(), packet.get(), keep);
    return video;
}

EncodedAudio EncodedMedia::aac(double seconds, uint32_t sampleRate, uint16_t channels)
{
    CodecContext context = openEncoder("aac", [&](AVCodecContext* c) {
        c->sample_rate = int(sampleRate);
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->bit_rate = 64000;
        av_channel_layout_default(&c->ch_layout, channels);
    });
    EncodedAudio audio{sampleRate, channels,
                       {context->extradata, context->extradata + context->extradata_size}, {}};
    Frame frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    // The frame size is known only once the encoder is open, and it must be set before the buffer
    // is allocated.
    frame->nb_samples = context->frame_size;
    frame->sample_rate = int(sampleRate);
    check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "av_channel_layout_copy");
    check(av_frame_get_buffer(frame.get(), 0), "av_frame_get_buffer");
    Packet packet(av_packet_alloc());
    auto keep = [&](const AVPacket* p) {
        audio.packets.push_back({{p->data, p->data + p->size}, uint32_t(context->frame_size), 0, true});
    };
    // The loop sends whole frames, so the length rounds up: one second at 44100 Hz with
    // 1024-sample frames takes 44 frames, or 45056 samples.
    const int64_t total = int64_t(seconds * sampleRate);
    for (int64_t done = 0; done < total; done += context->frame_size) {
        check(av_frame_make_writable(frame.get()), "av_frame_make_writable");
        for (int channel = 0; channel < channels; ++channel) {
            float* samples = reinterpret_cast<float*>(frame->data[channel]);
            // The phase comes from the absolute sample position, so the sine runs on without a
            // jump between frames. Each channel has its own plane and gets the same tone.
            for (int index = 0; index < context->frame_size; ++index)
                samples[index] = 0.3f * float(std::sin(2 * M_PI * 440.0 * double(done + index) / sampleRate));
        }
        frame->pts = done;
        check(avcodec_send_frame(context.get(), frame.get()), "avcodec_send_frame");
        drain(context.get(), packet.get(), keep);
    }
    check(avcodec_send_frame(context.get(), nullptr), "avcodec_send_frame");
    drain(context.get(), packet.get(), keep);
    return audio;
}
