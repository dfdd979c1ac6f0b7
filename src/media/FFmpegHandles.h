/*
 * Ties FFmpeg's free functions to unique_ptr, so that an object is released when its handle goes
 * out of scope or is reset. The deleters aren't called for null handles.
 */
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

// Owning handles for FFmpeg objects, so that every path out of a function,
// exceptions included, frees them.
struct CodecContextDeleter {
    // The free function takes the address of a pointer and nulls it; here that is just the
    // parameter's copy, and unique_ptr clears its own.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ScalerDeleter {
    // Unlike the others above, this function takes the pointer itself. Code passing the context to
    // sws_getCachedContext must release the handle first, since that call may free it.
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
// An input opened with avformat_open_input; output contexts close otherwise.
struct InputFormatContextDeleter {
    // Closes the input's file as well as freeing the context.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using InputFormatContextPtr = std::unique_ptr<AVFormatContext, InputFormatContextDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

} // namespace media
