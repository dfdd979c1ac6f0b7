/*
 * Converts PCM through one libswresample context, which init builds for a pair of formats. Both
 * convert calls size m_converted for the most the resampler may return, point an array of planes
 * into it, run the resampler and give the caller a pointer into that buffer. Non-interleaved
 * output is closed up first, because the resampler may fill less than the capacity. Without a
 * resampler the calls yield nothing.
 */
#include "SampleRateConverter.h"

#include <climits>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {

namespace {

constexpr int kMaxPlanes = 64;

// The channel limit matches the plane arrays on the stack that pointAtPlanes fills, so raising one
// means raising the other. The rate has to fit the int that libswresample takes.
bool isUsable(const AudioStreamDescription& pcm)
{
    return pcm.sampleFormat() != AV_SAMPLE_FMT_NONE && pcm.channelsPerFrame > 0 && pcm.channelsPerFrame <= kMaxPlanes
        && pcm.sampleRate >= 1 && pcm.sampleRate <= INT_MAX;
}

bool makeResampler(const AudioStreamDescription& input, const AudioStreamDescription& output, ResamplerPtr& resampler)
{
    AVChannelLayout inputLayout;
    AVChannelLayout outputLayout;
    av_channel_layout_default(&inputLayout, static_cast<int>(input.channelsPerFrame));
    av_channel_layout_default(&outputLayout, static_cast<int>(output.channelsPerFrame));
    SwrContext* context = nullptr;
    // The output side comes before the input side in this call. Rates are rounded to whole hertz,
    // so 44099.6 runs as 44100.
    const int made = swr_alloc_set_opts2(&context, &outputLayout, output.sampleFormat(),
                                         static_cast<int>(std::lround(output.sampleRate)), &inputLayout,
                                         input.sampleFormat(), static_cast<int>(std::lround(input.sampleRate)), 0,
                                         nullptr);
    // The context holds its own copies of the layouts, so the local ones can go whether or not the
    // call succeeded.
    av_channel_layout_uninit(&inputLayout);
    av_channel_layout_uninit(&outputLayout);
    // Ownership is taken before the result is checked, so a context that fails swr_init is still
    // released.
    resampler.reset(context);
    return made >= 0 && swr_init(context) >= 0;
}

} // namespace

bool SampleRateConverter::init(const AudioStreamDescription& input, double outputSampleRate)
{
    AudioStreamDescription output = input;
    output.sampleRate = outputSampleRate;
    return init(input, output);
}

bool SampleRateConverter::init(const AudioStreamDescription& input, const AudioStreamDescription& output)
{
    m_input = input;
    m_output = output;
    // The old resampler goes before the formats are checked. Otherwise a refused format would
    // leave it running against descriptions it was not made for.
    m_resampler.reset();
    if (!isUsable(input) || !isUsable(output))
        return false;
    return makeResampler(input, output, m_resampler);
}

uint32_t SampleRateConverter::outputBytesForInputBytes(uint32_t inputBytes) const
{
    if (!m_resampler)
        return 0;
    const int inputFrames = static_cast<int>(inputBytes / m_input.bytesPerFrameAllChannels());
    // This is an upper bound that also counts input still buffered in the resampler, so it depends
    // on earlier calls. For 4800 bytes of 16-bit mono from 48000 to 44100 it covers at least the
    // 2205 frames the 2400 input frames amount to.
    const int outputFrames = swr_get_out_samples(m_resampler.get(), inputFrames);
    return outputFrames < 0 ? 0 : static_cast<uint32_t>(outputFrames) * m_output.bytesPerFrameAllChannels();
}

void SampleRateConverter::convertData(const void* bytes, uint32_t length, const void** outBytes, uint32_t* outLength)
{
    *outBytes = nullptr;
    *outLength = 0;
    if (!m_resampler || !bytes)
        return;
    // The division drops a trailing partial frame: 4801 bytes of 16-bit mono are 2400 frames.
    const int inputFrames = static_cast<int>(length / m_input.bytesPerFrameAllChannels());
    // The size must be set before converting, since convertFramesFromPlanes derives its capacity
    // from it.
    m_converted.resize(outputBytesForInputBytes(length));
    handOut(convertFrames(static_cast<const uint8_t*>(bytes), inputFrames), outBytes, outLength);
}

void SampleRateConverter::convertPlanes(const uint8_t* const* planes, uint32_t frames, const void** outBytes,
                                        uint32_t* outLength)
{
    *outBytes = nullptr;
    *outLength = 0;
    // Interleaved input has a single plane, so one pointer per channel would not describe it. The
    // frame count is bounded because it is narrowed to int below.
    if (!m_resampler || !planes || m_input.isInterleaved() || frames > uint32_t(INT_MAX))
        return;
    m_converted.resize(outputBytesForInputBytes(frames * m_input.bytesPerFrameAllChannels()));
    handOut(convertFramesFromPlanes(planes, int(frames)), outBytes, outLength);
}

void SampleRateConverter::handOut(int outputFrames, const void** outBytes, uint32_t* outLength)
{
    // Zero frames, as when the filter is still filling, and a negative error code both leave the
    // outputs at the null and 0 the caller has set.
    if (outputFrames <= 0)
        return;
    if (!m_output.isInterleaved())
        joinPlanes(outputFrames);
    *outBytes = m_converted.data();
    *outLength = static_cast<uint32_t>(outputFrames) * m_output.bytesPerFrameAllChannels();
}

int SampleRateConverter::convertFrames(const uint8_t* bytes, int inputFrames)
{
    uint8_t* inputPlanes[kMaxPlanes] = {};
    // pointAtPlanes also serves the output and so wants a writable base; the resampler only reads
    // through the input pointers.
    pointAtPlanes(m_input, const_cast<uint8_t*>(bytes), inputFrames, inputPlanes);
    return convertFramesFromPlanes(inputPlanes, inputFrames);
}

int SampleRateConverter::convertFramesFromPlanes(const uint8_t* const* inputPlanes, int inputFrames)
{
    uint8_t* outputPlanes[kMaxPlanes] = {};
    // The output planes are spaced by this capacity and not by the frames really made, and
    // joinPlanes relies on that spacing.
    const int capacityFrames = static_cast<int>(m_converted.size() / m_output.bytesPerFrameAllChannels());
    pointAtPlanes(m_output, m_converted.data(), capacityFrames, outputPlanes);
    return swr_convert(m_resampler.get(), outputPlanes, capacityFrames, const_cast<const uint8_t**>(inputPlanes),
                       inputFrames);
}

// Interleaved PCM is one buffer; non-interleaved PCM is one plane per
// channel, the planes following each other, each an equal share.
void SampleRateConverter::pointAtPlanes(const AudioStreamDescription& layout, uint8_t* base, int frames,
                                        uint8_t** planes)
{
    if (layout.isInterleaved()) {
        planes[0] = base;
        return;
    }
    // For stereo float and 100 frames a plane is 400 bytes, so the planes start at bytes 0 and
    // 400.
    const size_t planeBytes = static_cast<size_t>(frames) * (layout.bitsPerChannel / 8);
    for (uint32_t channel = 0; channel < layout.channelsPerFrame; ++channel)
        planes[channel] = base + channel * planeBytes;
}

// The resampler filled each plane only partly; the caller expects the
// planes of the converted frames to follow each other.
void SampleRateConverter::joinPlanes(int outputFrames)
{
    const size_t sampleBytes = m_output.bitsPerChannel / 8;
    const size_t capacityPlaneBytes = m_converted.size() / m_output.channelsPerFrame;
    const size_t planeBytes = static_cast<size_t>(outputFrames) * sampleBytes;
    // With stereo float, room for 10 frames and 8 made, the second plane moves from byte 40 to
    // byte 32. The first is already in place. Going upwards, a plane's new end lies no further
    // than the next plane's old start, so nothing is overwritten before it moves. Source and
    // target may overlap, hence memmove.
    for (uint32_t channel = 1; channel < m_output.channelsPerFrame; ++channel)
        std::memmove(m_converted.data() + channel * planeBytes, m_converted.data() + channel * capacityPlaneBytes,
                     planeBytes);
}

} // namespace media
