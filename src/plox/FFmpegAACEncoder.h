#pragma once

#include "AACEncoder.h"
#include "DataDivider.h"

#include <memory>

namespace media {
class AacEncoder;
class SampleRateConverter;
}

namespace PLOX {

// The AAC-LC encoder of PLOX audio tracks, over the media layer's FFmpeg
// encoder, producing the stream at the rate its settings ask for (PCM of
// another rate is resampled). PCM is cut into whole AAC frames first; less
// than a frame left over at the end is not encoded.
class FFmpegAACEncoder : public AACEncoder {
public:
    FFmpegAACEncoder(const AudioFormat& format, const AACSettings& settings);
    ~FFmpegAACEncoder() override;

    void setOutputHandler(AACEncoderOutputHandler* handler) override { m_outputHandler = handler; }
    void encodeData(const std::uint8_t* bytes, std::uint32_t length) override;
    void finalize() override;
    bool emitsADTSHeader() const override { return false; }
    AACSettings aacSettings() const override;

    // The rate the encoder produces for a requested one: the highest offered
    // one above them all; throws "Unsupported Sample Rate" for a rate between
    // two offered ones.
    static std::uint32_t outputSampleRate(std::uint32_t requested);

private:
    void encodeWholeFrames(const std::uint8_t* bytes, std::uint32_t length);

    AudioFormat m_format;
    // Only when the PCM's rate is not the stream's.
    std::unique_ptr<media::SampleRateConverter> m_resampler;
    std::unique_ptr<media::AacEncoder> m_encoder;
    AACEncoderOutputHandler* m_outputHandler = nullptr;
    DataDivider m_divider;
    bool m_finalized = false;
};

} // namespace PLOX
