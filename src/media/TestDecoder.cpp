/*
 * Decodes encoder output with FFmpeg's decoders, and makes and measures the tones that audio tests
 * compare. Each stream gets a fresh decoder context; packets go in one by one, the frames ready
 * after each are collected, and a final drain brings out those the decoder held back. H.264
 * samples are first rewritten with start codes, while AAC gets its configuration as extradata. The
 * frame handlers copy what they keep, because one frame object is reused within a decode call.
 */
#include "TestDecoder.h"

#include "FFmpegHandles.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace media::test {

namespace {

CodecContextPtr openDecoder(const char* name, std::span<const uint8_t> extradata)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!extradata.empty()) {
        // FFmpeg's bit readers may read beyond the data, so zeroed padding follows it. The buffer
        // must come from FFmpeg's allocator, because the context frees it.
        context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(extradata.begin(), extradata.end(), context->extradata);
        context->extradata_size = static_cast<int>(extradata.size());
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open decoder");
    return context;
}

void appendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> nal)
{
    const uint8_t startCode[4] = { 0, 0, 0, 1 };
    out.insert(out.end(), startCode, startCode + 4);
    out.insert(out.end(), nal.begin(), nal.end());
}

// Decodes one packet (or drains, without one) and hands every frame on.
template <typename FrameHandler>
void decode(AVCodecContext* context, const std::vector<uint8_t>* data, FrameHandler handle)
{
    PacketPtr packet(av_packet_alloc());
    if (data) {
        av_new_packet(packet.get(), static_cast<int>(data->size()));
        std::copy(data->begin(), data->end(), packet->data);
    }
    // A null packet starts the drain, after which the decoder takes no more input, so that call
    // has to come last.
    if (avcodec_send_packet(context, data ? packet.get() : nullptr) < 0)
        throw std::runtime_error("decoder refused a packet");
    FramePtr frame(av_frame_alloc());
    // Reading until nothing is ready also makes room for the next packet; a decoder with unread
    // frames may refuse one. Receiving releases the frame's previous content, so the handler
    // cannot keep the pointer.
    while (avcodec_receive_frame(context, frame.get()) == 0)
        handle(frame.get());
}

// libswscale's vector code writes a row in whole groups of pixels, past the
// end of a row whose width is no multiple of them: the last row gets room.
DecodedPicture toBgra(const AVFrame* frame)
{
    constexpr size_t kWriteSlack = 256;
    // Widening the first factor keeps the product out of int arithmetic. A 160x90 picture takes
    // 57600 bytes.
    const size_t size = size_t(frame->width) * frame->height * 4;
    DecodedPicture picture { frame->width, frame->height, std::vector<uint8_t>(size + kWriteSlack) };
    ScalerPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                    frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    uint8_t* planes[4] = { picture.bgra.data() };
    int strides[4] = { frame->width * 4 };
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The slack is cut off again, so callers see exactly height rows of width x 4 bytes.
    picture.bgra.resize(size);
    return picture;
}

// Back from 4-byte lengths to start codes, parameter sets in front.
std::vector<uint8_t> annexBOf(std::span<const uint8_t> sps, std::span<const uint8_t> pps,
                              std::span<const uint8_t> sample)
{
    std::vector<uint8_t> out;
    appendAnnexB(out, sps);
    appendAnnexB(out, pps);
    size_t at = 0;
    while (at + 4 <= sample.size()) {
        // The length is big-endian and excludes its own 4 bytes: 00 00 01 02 announces 258 bytes,
        // and the next length follows 262 bytes on.
        const size_t size = (size_t(sample[at]) << 24) | (size_t(sample[at + 1]) << 16)
            | (size_t(sample[at + 2]) << 8) | sample[at + 3];
        if (at + 4 + size > sample.size())
            throw std::runtime_error("NAL length runs past the sample");
        appendAnnexB(out, sample.subspan(at + 4, size));
        at += 4 + size;
    }
    // The loop stops when fewer than 4 bytes remain. One to three left over cannot form a length,
    // so the sample is malformed.
    if (at != sample.size())
        throw std::runtime_error("bytes left after the last NAL unit");
    return out;
}

} // namespace

std::vector<DecodedPicture> TestDecoder::decodeH264(std::span<const uint8_t> sps, std::span<const uint8_t> pps,
                                                    const std::vector<std::vector<uint8_t>>& samples)
{
    // Without extradata the decoder expects start codes in the stream, which is why each sample
    // passes through annexBOf and carries the parameter sets.
    CodecContextPtr context = openDecoder("h264", {});
    std::vector<DecodedPicture> pictures;
    auto keep = [&](const AVFrame* frame) { pictures.push_back(toBgra(frame)); };
    for (const auto& sample : samples) {
        const std::vector<uint8_t> annexB = annexBOf(sps, pps, sample);
        decode(context.get(), &annexB, keep);
    }
    decode(context.get(), nullptr, keep);
    return pictures;
}

std::vector<float> TestDecoder::decodeAac(std::span<const uint8_t> audioSpecificConfig,
                                          const std::vector<std::vector<uint8_t>>& packets, int* channels)
{
    // Raw AAC packets have no header that states rate or channels, so the decoder must learn them
    // from the configuration.
    CodecContextPtr context = openDecoder("aac", audioSpecificConfig);
    std::vector<float> samples;
    auto keep = [&](const AVFrame* frame) {
        // FFmpeg's aac decoder puts out planar float, so the first plane is the first channel
        // alone.
        const auto* first = reinterpret_cast<const float*>(frame->data[0]);
        samples.insert(samples.end(), first, first + frame->nb_samples);
        if (channels)
            *channels = frame->ch_layout.nb_channels;
    };
    for (const auto& packet : packets)
        decode(context.get(), &packet, keep);
    decode(context.get(), nullptr, keep);
    return samples;
}

std::vector<int16_t> tone(double frequency, int sampleRate, int frames, int channels)
{
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // The peak of 12000 stays well within the 16-bit limit of 32767, leaving headroom for
        // mixing and filter overshoot.
        const double value = 12000 * std::sin(2 * std::numbers::pi * frequency * i / sampleRate);
        samples.insert(samples.end(), channels, static_cast<int16_t>(value));
    }
    return samples;
}

double measuredFrequency(std::span<const float> samples, int sampleRate)
{
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Only rising crossings count, one per period, so a partial period at either end does not
        // distort the result.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 periods. At 48000, crossings at samples 48, 96 and 144 give 2
    // periods in 96 samples, which is 1000 Hz.
    return (crossings - 1) * double(sampleRate) / double(last - first);
}

} // namespace media::test
