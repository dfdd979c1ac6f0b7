#pragma once

#include "AudioStreamDescription.h"
#include "FFmpegHandles.h"

#include <cstdint>
#include <vector>

namespace media {

// Converts PCM to another sample rate, keeping its sample layout, or to
// another layout altogether. The resampler's filter delay carries over
// between calls, so consecutive chunks join without clicks.
class SampleRateConverter {
public:
    // False when the input is not PCM FFmpeg can carry, or the resampler
    // cannot be made.
    bool init(const AudioStreamDescription& input, double outputSampleRate);
    // Also to another channel count (mixed as FFmpeg mixes the default
    // layouts of the two counts) and sample format. False when either side
    // is not PCM FFmpeg can carry.
    bool init(const AudioStreamDescription& input, const AudioStreamDescription& output);

    uint32_t outputBytesForInputBytes(uint32_t inputBytes) const;
    // The converted bytes stay valid until the next call; non-interleaved
    // output holds one plane per channel, one after the other. A chunk that
    // fails to convert is dropped: the output is empty.
    void convertData(const void* bytes, uint32_t length, const void** outBytes, uint32_t* outLength);

    // Non-interleaved input whose planes lie apart, as decoders hand them
    // out (decoded AAC is planar float): one pointer per input channel.
    void convertPlanes(const uint8_t* const* planes, uint32_t frames, const void** outBytes, uint32_t* outLength);

    const AudioStreamDescription& inputASBD() const { return m_input; }
    const AudioStreamDescription& outputASBD() const { return m_output; }

private:
    int convertFrames(const uint8_t* bytes, int inputFrames);
    int convertFramesFromPlanes(const uint8_t* const* inputPlanes, int inputFrames);
    void handOut(int outputFrames, const void** outBytes, uint32_t* outLength);
    static void pointAtPlanes(const AudioStreamDescription& layout, uint8_t* base, int frames, uint8_t** planes);
    void joinPlanes(int outputFrames);

    AudioStreamDescription m_input;
    AudioStreamDescription m_output;
    ResamplerPtr m_resampler;
    std::vector<uint8_t> m_converted;
};

} // namespace media
