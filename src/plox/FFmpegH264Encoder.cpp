#include "FFmpegH264Encoder.h"

#include "H264EncoderDataHandler.h"

#include "MediaError.h"
#include "X264Encoder.h"

#include <cstdio>

namespace PLOX {

namespace {

constexpr int kTicksPerSecond = 27000000;

// Capture hands over the layout codes of its pixel buffers; the encoder
// knows 32-bit ARGB by its plain number and packed 4:2:2 as '2vuy'.
std::uint32_t encoderPixelFormat(std::uint32_t pixelFormat)
{
    if (pixelFormat == kPixelFormatARGB)
        return media::X264Encoder::kPixelFormatARGB;
    if (pixelFormat == kPixelFormatYVYU)
        return media::X264Encoder::kPixelFormatUYVY;
    return pixelFormat;
}

} // namespace

std::unique_ptr<H264Encoder> H264Encoder::create(const H264EncoderSettings& settings,
                                                 H264EncoderDataHandler& dataHandler)
{
    return std::make_unique<FFmpegH264Encoder>(settings, dataHandler);
}

FFmpegH264Encoder::FFmpegH264Encoder(const H264EncoderSettings& settings, H264EncoderDataHandler& dataHandler)
    : m_dataHandler(dataHandler)
{
    media::X264EncoderSettings encoderSettings;
    encoderSettings.width = settings.width;
    encoderSettings.height = settings.height;
    encoderSettings.framesPerSecond = settings.framesPerSecond;
    encoderSettings.timeScale = kTicksPerSecond;
    encoderSettings.profile = media::H264Profile::Baseline;
    // The stream carries the level it truly needs (a 1080p screen is above
    // 3.1); the track's configuration keeps declaring what it always has.
    encoderSettings.level = 0;
    m_encoder = std::make_unique<media::X264Encoder>(encoderSettings, [this](const media::X264Encoder::Sample& sample) {
        const auto& sps = m_encoder->sps();
        const auto& pps = m_encoder->pps();
        m_dataHandler.handleH264SPS(sps.data(), static_cast<std::uint32_t>(sps.size()));
        m_dataHandler.handleH264PPS(pps.data(), static_cast<std::uint32_t>(pps.size()));
        m_dataHandler.handleH264Sample(sample.data.data(), static_cast<std::uint32_t>(sample.data.size()),
                                       sample.duration, sample.isSync);
    });
}

FFmpegH264Encoder::~FFmpegH264Encoder() = default;

// A frame the encoder refuses is lost on its own: the recording goes on and
// the track's running time still advances past it.
void FFmpegH264Encoder::encodeFrame(const std::uint8_t* pixels, std::int64_t start, std::int64_t end,
                                    std::uint32_t pixelFormat, int rowBytes)
{
    if (m_finalized)
        return;
    try {
        m_encoder->encodeFrame(pixels, encoderPixelFormat(pixelFormat), rowBytes, start, end);
    } catch (const media::MediaError& error) {
        std::printf("FFmpegH264Encoder: frame not encoded: %s\n", error.what());
    }
}

void FFmpegH264Encoder::finalize()
{
    if (m_finalized)
        return;
    m_finalized = true;
    m_encoder->finalize();
}

} // namespace PLOX
