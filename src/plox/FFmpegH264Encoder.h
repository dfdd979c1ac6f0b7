#pragma once

#include "H264Encoder.h"

#include <memory>

namespace media {
class X264Encoder;
}

namespace PLOX {

class H264EncoderDataHandler;

// The H.264 encoder of PLOX video tracks, over the media layer's real-time
// libx264 encoder (no frame reordering, so rendering offsets are 0). Each
// sample is handed over with the parameter sets it needs.
class FFmpegH264Encoder : public H264Encoder {
public:
    FFmpegH264Encoder(const H264EncoderSettings& settings, H264EncoderDataHandler& dataHandler);
    ~FFmpegH264Encoder() override;

    int slicesPerFrame() const override { return -1; }
    bool isInterlaced() const override { return false; }
    void encodeFrame(const std::uint8_t* pixels, std::int64_t start, std::int64_t end, std::uint32_t pixelFormat,
                     int rowBytes) override;
    void finalize() override;

private:
    H264EncoderDataHandler& m_dataHandler;
    std::unique_ptr<media::X264Encoder> m_encoder;
    bool m_finalized = false;
};

} // namespace PLOX
