/*
 * Compresses raw frames to H.264 and feeds the result to the movie's input. Both ways of writing
 * wait for the input, then go through encode, which makes short rows whole and passes the frame to
 * the encoder. Samples come back through a callback set up in the constructor, which appends them
 * and records the outcome in m_lastAppendSucceeded for encode to return. Ending the input
 * finalizes the encoder, so the encoder must outlive that step.
 */
#include "AVFoundationVideoTrack.h"

#include "AssetWriter.h"
#include "AssetWriterInput.h"
#include "X264Encoder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int32_t kEncoderTimeScale = 90000;
// Frames carry only their start; each lasts until the next one, the last
// one a thirtieth of a second.
constexpr int64_t kFrameDuration = kEncoderTimeScale / 30;

// Translates the track's settings for the encoder. The two Baseline identifiers set only a level
// and keep the encoder's default profile; anything else selects Main and keeps the default level.
media::X264EncoderSettings encoderSettings(const VideoOutputSettings& settings)
{
    media::X264EncoderSettings encoder;
    encoder.width = uint32_t(settings.width);
    encoder.height = uint32_t(settings.height);
    encoder.framesPerSecond = 30;
    encoder.timeScale = kEncoderTimeScale;
    encoder.bitRate = settings.averageBitRate;
    if (settings.profileLevel == kProfileLevelH264Baseline31) {
        encoder.level = 31;
    } else if (settings.profileLevel == kProfileLevelH264Baseline41) {
        encoder.level = 41;
    } else {
        encoder.profile = media::H264Profile::Main;
    }
    return encoder;
}

// Bytes of one row of the picture: packed 4:2:2 stores pixels in pairs.
int64_t rowLength(uint32_t pixelFormat, int width)
{
    // Two pixels share four bytes, and an odd last pixel still takes a whole pair: 61 pixels give
    // 31 pairs, or 124 bytes, against 244 in a four-byte format.
    if (pixelFormat == media::X264Encoder::kPixelFormatUYVY || pixelFormat == media::X264Encoder::kPixelFormatYUYV)
        return (int64_t(width) + 1) / 2 * 4;
    return int64_t(width) * 4;
}

bool isEncodablePixelFormat(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case media::X264Encoder::kPixelFormatBGRA:
    case media::X264Encoder::kPixelFormatRGBA:
    case media::X264Encoder::kPixelFormatARGB:
    case media::X264Encoder::kPixelFormatARGBCode:
    case media::X264Encoder::kPixelFormatUYVY:
    case media::X264Encoder::kPixelFormatYUYV: return true;
    default: return false;
    }
}

} // namespace

const char* profileLevelForDimensions(int framesPerSecond, double width, double height)
{
    const int32_t pixels = int32_t(width * height);
    const int32_t rate = int32_t(uint32_t(framesPerSecond) * uint32_t(pixels));
    // Both limits must hold. 1280 x 720 at 30 frames/s meets them exactly, with 921600 pixels and
    // 27648000 pixels/s; at 60 the rate doubles to 55296000 and the 4.1 limits below apply. 1920 x
    // 1080 at 30 gives 62208000 and also fits there.
    if (pixels <= 921600 && rate <= 27648000)
        return kProfileLevelH264Baseline31;
    if (pixels <= 2097152 && rate <= 62914560)
        return kProfileLevelH264Baseline41;
    return kProfileLevelH264MainAutoLevel;
}

VideoOutputSettings VideoOutputSettings::make(const std::string& codec, double width, double height,
                                              std::optional<int64_t> bitRateInKbps)
{
    VideoOutputSettings settings;
    settings.codec = codec;
    settings.width = int(width);
    settings.height = int(height);
    settings.profileLevel = profileLevelForDimensions(30, width, height);
    // Kilobits are thousands of bits here: 5000 becomes 5000000. Without a value the rate stays 0.
    if (bitRateInKbps)
        settings.averageBitRate = *bitRateInKbps * 1000;
    return settings;
}

std::unique_ptr<AVFoundationVideoTrack> AVFoundationVideoTrack::create(std::shared_ptr<AssetWriter> writer,
                                                                       const std::string& codecType,
                                                                       double width, double height,
                                                                       uint32_t pixelFormat,
                                                                       std::optional<int64_t> bitRateInKbps)
{
    if (!writer)
        return nullptr;
    // The checks throw so that a refused codec or format and a failing constructor share one exit,
    // which logs the reason and returns null.
    try {
        if (codecType != kVideoCodecH264)
            throw std::runtime_error("codec " + codecType + " is not H.264");
        if (!isEncodablePixelFormat(pixelFormat))
            throw std::runtime_error("pixel format " + std::to_string(pixelFormat) + " cannot be encoded");
        const auto settings = VideoOutputSettings::make(codecType, width, height, bitRateInKbps);
        return std::unique_ptr<AVFoundationVideoTrack>(
            new AVFoundationVideoTrack(std::move(writer), settings, pixelFormat));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AVFoundationVideoTrack: %s\n", error.what());
        return nullptr;
    }
}

AVFoundationVideoTrack::AVFoundationVideoTrack(std::shared_ptr<AssetWriter> writer,
                                               const VideoOutputSettings& settings, uint32_t pixelFormat)
    : m_settings(settings)
    , m_pixelFormat(pixelFormat)
{
    // The callback uses m_writerInput, which is assigned only further down, so no frame may be
    // encoded before the constructor is done. The encoder still comes first, because the stream
    // needs its SPS and PPS.
    m_encoder = std::make_unique<media::X264Encoder>(
        encoderSettings(settings), [this](const media::X264Encoder::Sample& sample) {
            const media::MoviePacket packet { sample.data, sample.pts,     sample.dts,
                                              sample.duration, { 1, kEncoderTimeScale }, sample.isSync };
            m_lastAppendSucceeded = m_writerInput->append(packet);
        });
    const int stream = writer->muxer().addH264Stream(settings.width, settings.height);
    writer->muxer().setH264ParameterSets(stream, m_encoder->sps(), m_encoder->pps());
    m_writerInput = writer->addInput(stream);
    m_writerInput->setExpectsMediaDataInRealTime(true);
    // Samples that finalize still delivers take the same callback into the input.
    m_writerInput->setDrain([this] { m_encoder->finalize(); });
}

AVFoundationVideoTrack::~AVFoundationVideoTrack()
{
    // Members die before the base destructor runs, so leaving this to the base would let the drain
    // reach an encoder that is already gone.
    endInput();
}

bool AVFoundationVideoTrack::writePixelData(const void* pixels, MediaTime presentationTime)
{
    return writePixelData(pixels, int64_t(m_settings.width * 4), presentationTime);
}

bool AVFoundationVideoTrack::writePixelData(const void* pixels, int64_t rowBytes, MediaTime presentationTime)
{
    if (!waitUntilReady())
        return false;
    const bool appended = encode(pixels, m_pixelFormat, rowBytes, presentationTime);
    if (!appended)
        std::fprintf(stderr, "appendPixelBuffer failed\n");
    // Advances even if encoding failed, but not if the wait above ran out.
    m_currentTime = presentationTime;
    return appended;
}

bool AVFoundationVideoTrack::writePixelBuffer(const QVXPixelBuffer& buffer, MediaTime presentationTime)
{
    if (!waitUntilReady())
        return false;
    // encode takes the picture's size from the settings alone, so a buffer of another size would
    // be read with the wrong number or length of rows. The pixel format may differ from the
    // track's, as the buffer's own is passed on.
    if (buffer.width != uint32_t(m_settings.width) || buffer.height != uint32_t(m_settings.height))
        return false;
    return encode(buffer.data, buffer.pixelFormat, buffer.rowBytes, presentationTime);
}

bool AVFoundationVideoTrack::encode(const void* pixels, uint32_t pixelFormat, int64_t rowBytes,
                                    MediaTime presentationTime)
{
    // The upper bound keeps the later cast to int lossless, and positive strides keep the size_t
    // casts in copyRowsWithin meaningful.
    if (!pixels || !presentationTime.isValid() || rowBytes <= 0 || rowBytes > INT32_MAX)
        return false;
    const int64_t length = rowLength(pixelFormat, m_settings.width);
    const auto* rows = static_cast<const uint8_t*>(pixels);
    // For a BGRA picture 64 wide, a row needs 256 bytes; rows of 160 are copied and the last 96
    // bytes, 24 pixels, stay zero. Longer rows are used in place with their stride.
    if (rowBytes < length) {
        rows = copyRowsWithin(rows, rowBytes, length);
        rowBytes = length;
    }
    const int64_t start = presentationTime.valueAtScale(kEncoderTimeScale);
    // Set before encoding because the encoder may return without delivering a sample; the frame
    // then counts as written. If several samples arrive, the last append decides.
    m_lastAppendSucceeded = true;
    try {
        // Start and end are in 1/90000 s: a frame at 1/30 s runs from 3000 to 6000.
        m_encoder->encodeFrame(rows, pixelFormat, int(rowBytes), start, start + kFrameDuration);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AVFoundationVideoTrack: %s\n", error.what());
        return false;
    }
    return m_lastAppendSucceeded;
}

// The encoder reads a whole row of the picture from every row: rows given
// shorter are copied into rows of full length, never read past their end.
const uint8_t* AVFoundationVideoTrack::copyRowsWithin(const uint8_t* pixels, int64_t rowBytes, int64_t rowLength)
{
    const size_t height = size_t(m_settings.height);
    // Refilled with zeros for each frame, so the padding never shows an earlier picture. The
    // returned pointer holds until the next call.
    m_wholeRows.assign(size_t(rowLength) * height, 0);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(&m_wholeRows[y * size_t(rowLength)], pixels + y * size_t(rowBytes), size_t(rowBytes));
    return m_wholeRows.data();
}
