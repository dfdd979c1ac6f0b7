/*
 * PCM comes in through encode, which converts it to planar float at the codec's own channel count
 * and puts it in a FIFO. Frames of 1024 samples are then cut from the FIFO and sent through the
 * packet pump, whose output reaches the handler as packets. Construction opens the codec before it
 * builds the converter and the FIFO, because both take their layout and rate from the opened
 * codec. A remainder shorter than one frame stays in the FIFO between calls until flush encodes it
 * and drains the codec.
 */
#include "AacEncoder.h"

#include "MediaError.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

constexpr int64_t kBitRatePerChannel = 64000;
// Bounds the plane array in encode; the constructor refuses inputs with more channels, so that
// array can't be overrun.
constexpr uint32_t kMaxChannels = 64;

// Stereo stays stereo and other counts become mono, so 6 channels give 1. The result is at most 2,
// which the two output planes in encode rely on.
int outputChannelsFor(uint32_t inputChannels)
{
    return inputChannels == 2 ? 2 : 1;
}

} // namespace

AacEncoder::AacEncoder(const AudioStreamDescription& input, int64_t bitRate)
    : m_input(input)
    , m_frame(av_frame_alloc())
    , m_pump("AacEncoder")
{
    // These checks also keep the frame size in encode above zero, where it is used as a divisor.
    if (input.sampleFormat() == AV_SAMPLE_FMT_NONE || input.channelsPerFrame == 0
        || input.channelsPerFrame > kMaxChannels || input.sampleRate < 1)
        throw MediaError("AacEncoder: input is not PCM the encoder can take");
    if (!m_frame)
        throw MediaError("AacEncoder: out of memory");
    openCodec(bitRate);
    makeConverter();
}

void AacEncoder::openCodec(int64_t bitRate)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw MediaError("AacEncoder: FFmpeg has no AAC encoder");
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw MediaError("AacEncoder: out of memory");
    const int channels = outputChannelsFor(m_input.channelsPerFrame);
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codec->sample_rate = static_cast<int>(std::lround(m_input.sampleRate));
    av_channel_layout_default(&m_codec->ch_layout, channels);
    m_codec->bit_rate = bitRate > 0 ? bitRate : kBitRatePerChannel * channels;
    m_codec->profile = FF_PROFILE_AAC_LOW;
    // With a time base of one sample, timestamps and durations are plain sample counts.
    m_codec->time_base = AVRational { 1, m_codec->sample_rate };
    // Puts the stream configuration in extradata, where audioSpecificConfig reads it. Like the
    // other fields, it has to be set before avcodec_open2.
    m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    MediaError::throwIfFailed(avcodec_open2(m_codec.get(), codec, nullptr), "AacEncoder: avcodec_open2");
}

void AacEncoder::makeConverter()
{
    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, static_cast<int>(m_input.channelsPerFrame));
    SwrContext* converter = nullptr;
    // Input and output use the same rate, so just the sample format and channel count change and a
    // block yields no more frames than it had.
    const int made = swr_alloc_set_opts2(&converter, &m_codec->ch_layout, AV_SAMPLE_FMT_FLTP, m_codec->sample_rate,
                                         &inputLayout, m_input.sampleFormat(), m_codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    // Ownership is taken before the results are checked, so a throw below still frees the context.
    m_converter.reset(converter);
    MediaError::throwIfFailed(made, "AacEncoder: swr_alloc_set_opts2");
    MediaError::throwIfFailed(swr_init(converter), "AacEncoder: swr_init");
    // The size is just the initial capacity; the FIFO grows when a larger block is written.
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_codec->ch_layout.nb_channels, kFramesPerPacket));
    if (!m_fifo)
        throw MediaError("AacEncoder: av_audio_fifo_alloc");
}

void AacEncoder::encode(const void* bytes, uint32_t length)
{
    // Integer division drops a partial frame: 1001 bytes of mono 16-bit PCM make 500 frames.
    const int frames = static_cast<int>(length / m_input.bytesPerFrameAllChannels());
    if (!bytes || frames == 0)
        return;
    const uint8_t* planes[kMaxChannels] = {};
    // Non-interleaved input holds one channel's samples after another's in the same block. With
    // 480 frames of 32-bit stereo a plane is 1920 bytes, so the second channel starts at byte
    // 1920. Interleaved input is a single plane.
    const size_t planeBytes = static_cast<size_t>(frames) * (m_input.bitsPerChannel / 8);
    const uint32_t planeCount = m_input.isInterleaved() ? 1 : m_input.channelsPerFrame;
    for (uint32_t channel = 0; channel < planeCount; ++channel)
        planes[channel] = static_cast<const uint8_t*>(bytes) + channel * planeBytes;

    // The output planes lie back to back in one buffer: for 500 stereo frames it holds 1000
    // floats, and the right channel starts at index 500.
    m_converted.resize(static_cast<size_t>(frames) * channels());
    uint8_t* outputPlanes[2] = {};
    for (int channel = 0; channel < channels(); ++channel)
        outputPlanes[channel] = reinterpret_cast<uint8_t*>(m_converted.data() + channel * frames);
    const int convertedFrames = swr_convert(m_converter.get(), outputPlanes, frames, planes, frames);
    MediaError::throwIfFailed(convertedFrames, "AacEncoder: swr_convert");
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(outputPlanes), convertedFrames) < convertedFrames)
        throw MediaError("AacEncoder: av_audio_fifo_write");
    encodeHeldFrames(kFramesPerPacket);
}

void AacEncoder::flush()
{
    // A minimum of 1 lets the remainder out as a short last frame; with an empty FIFO the loop
    // does nothing. The null frame then tells the codec that the input has ended, after which it
    // accepts no more frames.
    encodeHeldFrames(1);
    sendFrame(nullptr);
}

// Takes up to 1024 samples at a time while at least minimumFrames are held. With 2500 held, a
// minimum of 1024 sends two frames and leaves 452; a minimum of 1 sends those 452 as well.
void AacEncoder::encodeHeldFrames(int minimumFrames)
{
    while (av_audio_fifo_size(m_fifo.get()) >= minimumFrames) {
        // The codec may still hold a reference to the previous buffer, so the frame gets a new one
        // instead of being overwritten. Unreferencing also resets the fields, which is why they
        // are set again on each pass.
        av_frame_unref(m_frame.get());
        m_frame->nb_samples = std::min(av_audio_fifo_size(m_fifo.get()), kFramesPerPacket);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_codec->sample_rate;
        MediaError::throwIfFailed(av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout),
                                  "AacEncoder: av_channel_layout_copy");
        MediaError::throwIfFailed(av_frame_get_buffer(m_frame.get(), 0), "AacEncoder: av_frame_get_buffer");
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), m_frame->nb_samples);
        // Timestamps count input samples from 0; the codec shifts its packets back by the priming.
        m_frame->pts = m_nextPts;
        m_nextPts += m_frame->nb_samples;
        sendFrame(m_frame.get());
    }
}

void AacEncoder::sendFrame(const AVFrame* frame)
{
    // The packet points at the encoded bytes without copying them, so a handler that keeps them
    // must make its own copy. With no handler set, packets are still pulled from the codec and
    // dropped.
    m_pump.pump(m_codec.get(), frame, [this](const AVPacket& encoded) {
        if (m_handler)
            m_handler(Packet { encoded.data, static_cast<size_t>(encoded.size), encoded.pts, encoded.duration });
    });
}

int AacEncoder::sampleRate() const
{
    return m_codec->sample_rate;
}

int AacEncoder::channels() const
{
    return m_codec->ch_layout.nb_channels;
}

int64_t AacEncoder::bitRate() const
{
    // Read from the opened codec, since the constructor's argument may have been 0.
    return m_codec->bit_rate;
}

int AacEncoder::primingFrames() const
{
    return m_codec->initial_padding;
}

std::vector<uint8_t> AacEncoder::audioSpecificConfig() const
{
    return std::vector<uint8_t>(m_codec->extradata, m_codec->extradata + m_codec->extradata_size);
}

} // namespace media
