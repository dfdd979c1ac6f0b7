#include "SampleRateConverter.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {

namespace {

constexpr int kMaxPlanes = 64;

bool makeResampler(const AudioStreamDescription& input, double outputRate, ResamplerPtr& resampler)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, static_cast<int>(input.channelsPerFrame));
    const AVSampleFormat format = input.sampleFormat();
    SwrContext* context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &layout, format, static_cast<int>(std::lround(outputRate)),
                                         &layout, format, static_cast<int>(std::lround(input.sampleRate)), 0,
                                         nullptr);
    av_channel_layout_uninit(&layout);
    resampler.reset(context);
    return made >= 0 && swr_init(context) >= 0;
}

} // namespace

bool SampleRateConverter::init(const AudioStreamDescription& input, double outputSampleRate)
{
    m_input = input;
    m_output = input;
    m_output.sampleRate = outputSampleRate;
    if (input.sampleFormat() == AV_SAMPLE_FMT_NONE || input.channelsPerFrame == 0
        || input.channelsPerFrame > kMaxPlanes || input.sampleRate < 1 || outputSampleRate < 1)
        return false;
    return makeResampler(input, outputSampleRate, m_resampler);
}

uint32_t SampleRateConverter::outputBytesForInputBytes(uint32_t inputBytes) const
{
    if (!m_resampler)
        return 0;
    const int inputFrames = static_cast<int>(inputBytes / m_input.bytesPerFrameAllChannels());
    const int outputFrames = swr_get_out_samples(m_resampler.get(), inputFrames);
    return outputFrames < 0 ? 0 : static_cast<uint32_t>(outputFrames) * m_output.bytesPerFrameAllChannels();
}

void SampleRateConverter::convertData(const void* bytes, uint32_t length, const void** outBytes, uint32_t* outLength)
{
    *outBytes = nullptr;
    *outLength = 0;
    if (!m_resampler || !bytes)
        return;
    const int inputFrames = static_cast<int>(length / m_input.bytesPerFrameAllChannels());
    m_converted.resize(outputBytesForInputBytes(length));
    const int outputFrames = convertFrames(static_cast<const uint8_t*>(bytes), inputFrames);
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
    uint8_t* outputPlanes[kMaxPlanes] = {};
    const int capacityFrames = static_cast<int>(m_converted.size() / m_output.bytesPerFrameAllChannels());
    pointAtPlanes(const_cast<uint8_t*>(bytes), inputFrames, inputPlanes);
    pointAtPlanes(m_converted.data(), capacityFrames, outputPlanes);
    return swr_convert(m_resampler.get(), outputPlanes, capacityFrames, const_cast<const uint8_t**>(inputPlanes),
                       inputFrames);
}

// Interleaved PCM is one buffer; non-interleaved PCM is one plane per
// channel, the planes following each other, each an equal share.
void SampleRateConverter::pointAtPlanes(uint8_t* base, int frames, uint8_t** planes) const
{
    if (m_input.isInterleaved()) {
        planes[0] = base;
        return;
    }
    const size_t planeBytes = static_cast<size_t>(frames) * (m_input.bitsPerChannel / 8);
    for (uint32_t channel = 0; channel < m_input.channelsPerFrame; ++channel)
        planes[channel] = base + channel * planeBytes;
}

// The resampler filled each plane only partly; the caller expects the
// planes of the converted frames to follow each other.
void SampleRateConverter::joinPlanes(int outputFrames)
{
    const size_t sampleBytes = m_output.bitsPerChannel / 8;
    const size_t capacityPlaneBytes = m_converted.size() / m_output.channelsPerFrame;
    const size_t planeBytes = static_cast<size_t>(outputFrames) * sampleBytes;
    for (uint32_t channel = 1; channel < m_output.channelsPerFrame; ++channel)
        std::memmove(m_converted.data() + channel * planeBytes, m_converted.data() + channel * capacityPlaneBytes,
                     planeBytes);
}

} // namespace media
