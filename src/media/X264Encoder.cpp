/*
 * Turns packed RGB or 4:2:2 pictures into H.264 samples, with one codec context and one reused
 * 4:2:0 frame serving the whole stream. The constructor opens the codec and keeps its parameter
 * sets; after that each picture is converted into m_frame, stamped with its start time and pushed
 * through m_pump, whose callback rewrites each packet and hands it to the handler. Durations
 * travel beside the codec in m_pendingDurations and are matched to packets by time. finalize sends
 * the null frame that drains the encoder, so it comes last.
 */
#include "X264Encoder.h"

#include "AvccConverter.h"
#include "I420FrameConverter.h"
#include "MediaError.h"

#include <algorithm>
#include <cstring>
#include <optional>

extern "C" {
#include <libavutil/opt.h>
}

namespace media {

namespace {

// Both ARGB codes stand for the same byte order. An unknown code gives AV_PIX_FMT_NONE, which
// convertIntoFrame turns into an exception before it touches the frame.
AVPixelFormat ffmpegPixelFormat(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case X264Encoder::kPixelFormatBGRA: return AV_PIX_FMT_BGRA;
    case X264Encoder::kPixelFormatRGBA: return AV_PIX_FMT_RGBA;
    case X264Encoder::kPixelFormatARGB:
    case X264Encoder::kPixelFormatARGBCode: return AV_PIX_FMT_ARGB;
    case X264Encoder::kPixelFormatUYVY: return AV_PIX_FMT_UYVY422;
    case X264Encoder::kPixelFormatYUYV: return AV_PIX_FMT_YUYV422;
    default: return AV_PIX_FMT_NONE;
    }
}

// The layouts the codec's own block converters take; the others go
// through libswscale.
std::optional<_PixelFormat> blockConverterFormat(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case X264Encoder::kPixelFormatBGRA: return kPixelFormatBGRA;
    case X264Encoder::kPixelFormatRGBA: return kPixelFormatRGBA;
    default: return std::nullopt;
    }
}

const char* profileName(H264Profile profile)
{
    switch (profile) {
    case H264Profile::Main: return "main";
    case H264Profile::High: return "high";
    case H264Profile::Baseline: break;
    }
    return "baseline";
}

// About as wide as H.264's highest level allows; it also keeps every size
// and row stride of a picture within an int.
constexpr uint32_t kMaxSide = 16384;

// Bytes libswscale may read past the end of a row.
constexpr size_t kReadSlack = 64;
constexpr size_t kBytesPerPixel = 4;

// Rounds up to even: 71 gives 72, 72 stays. The constructor's upper limit matters here, since
// 0xFFFFFFFF would wrap to 0.
uint32_t evenSize(uint32_t size)
{
    return size + size % 2;
}

// Packed 4:2:2 stores pixels in pairs sharing their chroma.
bool isPackedPair(AVPixelFormat format)
{
    return format == AV_PIX_FMT_UYVY422 || format == AV_PIX_FMT_YUYV422;
}

// Bytes of one row of the picture: a pair covers an odd width's last pixel.
size_t sourceRowLength(AVPixelFormat format, uint32_t width)
{
    return isPackedPair(format) ? size_t(evenSize(width)) * 2 : size_t(width) * kBytesPerPixel;
}

void setOption(AVCodecContext* codec, const char* name, const char* value)
{
    MediaError::throwIfFailed(av_opt_set(codec->priv_data, name, value, 0),
                              std::string("X264Encoder: setting ") + name);
}

} // namespace

X264Encoder::X264Encoder(const X264EncoderSettings& settings, SampleHandler handler)
    : m_settings(settings)
    , m_handler(std::move(handler))
    , m_frame(av_frame_alloc())
    , m_pump("X264Encoder")
{
    if (settings.width == 0 || settings.height == 0 || settings.width > kMaxSide || settings.height > kMaxSide)
        throw MediaError("X264Encoder: width and height must be 1 to 16384");
    if (settings.framesPerSecond <= 0 || settings.timeScale <= 0)
        throw MediaError("X264Encoder: frame rate and time scale must be positive");
    if (!m_frame)
        throw MediaError("X264Encoder: out of memory");
    openCodec();
    keepParameterSets();
}

void X264Encoder::openCodec()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw MediaError("X264Encoder: FFmpeg has no libx264 encoder");
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw MediaError("X264Encoder: out of memory");
    m_codec->width = static_cast<int>(evenSize(m_settings.width));
    m_codec->height = static_cast<int>(evenSize(m_settings.height));
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick of the caller's clock is one unit of the codec's time, so start passes to pts
    // unscaled.
    m_codec->time_base = AVRational { 1, m_settings.timeScale };
    m_codec->framerate = av_d2q(m_settings.framesPerSecond, 1000000);
    // Without B-frames packets come back in the order sent, which takeDuration relies on.
    m_codec->max_b_frames = 0;
    m_codec->gop_size = m_settings.keyFrameInterval > 0 ? m_settings.keyFrameInterval : -1;
    m_codec->bit_rate = m_settings.bitRate;
    if (m_settings.level > 0)
        m_codec->level = m_settings.level;
    // Puts SPS and PPS into extradata when the codec opens, where keepParameterSets looks for
    // them. Like the options below, it must be set before avcodec_open2.
    m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    setOption(m_codec.get(), "preset", "veryfast");
    setOption(m_codec.get(), "tune", "zerolatency");
    setOption(m_codec.get(), "profile", profileName(m_settings.profile));
    MediaError::throwIfFailed(avcodec_open2(m_codec.get(), codec, nullptr), "X264Encoder: avcodec_open2");
}

void X264Encoder::keepParameterSets()
{
    const std::span<const uint8_t> headers(m_codec->extradata, static_cast<size_t>(m_codec->extradata_size));
    for (const auto nal : AvccConverter::splitAnnexB(headers)) {
        if (AvccConverter::nalType(nal) == AvccConverter::kNalTypeSPS && m_sps.empty())
            m_sps.assign(nal.begin(), nal.end());
        else if (AvccConverter::nalType(nal) == AvccConverter::kNalTypePPS && m_pps.empty())
            m_pps.assign(nal.begin(), nal.end());
    }
    if (m_sps.empty() || m_pps.empty())
        throw MediaError("X264Encoder: encoder gave no SPS and PPS");
}

void X264Encoder::encodeFrame(const uint8_t* pixels, uint32_t pixelFormat, int rowBytes, int64_t start, int64_t end)
{
    if (!pixels || end <= start)
        throw MediaError("X264Encoder: frame without pixels or duration");
    // Conversion comes first, so a refused picture leaves no duration queued. The duration is
    // queued before sending because the handler may already run, and need it, inside sendFrame.
    convertIntoFrame(pixels, pixelFormat, rowBytes);
    m_frame->pts = start;
    m_pendingDurations.emplace_back(start, end - start);
    sendFrame(m_frame.get());
}

void X264Encoder::finalize()
{
    sendFrame(nullptr);
}

void X264Encoder::convertIntoFrame(const uint8_t* pixels, uint32_t pixelFormat, int rowBytes)
{
    const AVPixelFormat format = ffmpegPixelFormat(pixelFormat);
    if (format == AV_PIX_FMT_NONE)
        throw MediaError("X264Encoder: unsupported pixel format " + std::to_string(pixelFormat));
    const size_t rowLength = sourceRowLength(format, m_settings.width);
    // The sign is tested first: a negative value cast to size_t would become huge and pass.
    if (rowBytes < 0 || static_cast<size_t>(rowBytes) < rowLength)
        throw MediaError("X264Encoder: rows shorter than the picture's");
    prepareFrame();
    if (const auto blockFormat = blockConverterFormat(pixelFormat)) {
        I420FrameConverter(*blockFormat)
            .convert(pixels, rowBytes, static_cast<int>(m_settings.width), static_cast<int>(m_settings.height),
                     {m_frame->data[0], m_frame->data[1], m_frame->data[2], m_frame->linesize[0], m_frame->linesize[1]});
        return;
    }
    prepareScaler(format);
    // A packed 4:2:2 row of odd width already holds its last pair in full, so only 32-bit rows
    // need a pixel added.
    if (m_settings.width % 2 && !isPackedPair(format))
        convertOddWidth(pixels, rowBytes, rowLength);
    else
        convertRows(pixels, rowBytes, rowLength);
    repeatLastRow();
}

void X264Encoder::prepareFrame()
{
    if (!m_frame->data[0]) {
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_codec->width;
        m_frame->height = m_codec->height;
        MediaError::throwIfFailed(av_frame_get_buffer(m_frame.get(), 0), "X264Encoder: av_frame_get_buffer");
    }
    // The encoder may still hold a reference to the buffers of the picture before; then this gives
    // the frame new ones instead of letting them be overwritten.
    MediaError::throwIfFailed(av_frame_make_writable(m_frame.get()), "X264Encoder: av_frame_make_writable");
}

// The width is the even one, as rows arrive already widened, but the height is the true one, as
// repeatLastRow adds the missing row afterwards.
void X264Encoder::prepareScaler(AVPixelFormat format)
{
    const int width = m_codec->width;
    const int height = static_cast<int>(m_settings.height);
    // The call returns the old context if nothing changed, or frees it and makes another, so
    // ownership is released to it first.
    m_converter.reset(sws_getCachedContext(m_converter.release(), width, height, format, width, height,
                                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_converter)
        throw MediaError("X264Encoder: sws_getCachedContext");
}

// rows points at the first row of the slice, not of the picture; firstRow tells libswscale where
// the slice lies. The slices of one picture must follow one another from the top.
void X264Encoder::scaleRows(const uint8_t* rows, size_t rowBytes, int firstRow, int rowCount)
{
    const uint8_t* const source[4] = { rows, nullptr, nullptr, nullptr };
    const int sourceStride[4] = { static_cast<int>(rowBytes), 0, 0, 0 };
    sws_scale(m_converter.get(), source, sourceStride, firstRow, rowCount, m_frame->data, m_frame->linesize);
}

// libswscale reads rows in whole vectors, past a row's end: the rows near
// the end of the caller's memory, which may end with the picture, are read
// from a copy with room behind it.
void X264Encoder::convertRows(const uint8_t* pixels, size_t rowBytes, size_t rowLength)
{
    const int height = static_cast<int>(m_settings.height);
    // The division rounds up to the number of rows the slack can span, and one more is added. With
    // rowBytes 128 that is 1 + 191 / 128 = 2, so 46 of 48 rows are read in place; with rowBytes 16
    // it is 1 + 79 / 16 = 5.
    const int tailRows = std::min(height, 1 + static_cast<int>((kReadSlack + rowBytes - 1) / rowBytes));
    const int headRows = height - tailRows;
    if (headRows > 0)
        scaleRows(pixels, rowBytes, 0, headRows);
    m_paddedRows.resize(static_cast<size_t>(tailRows) * rowLength + kReadSlack);
    for (int row = 0; row < tailRows; ++row)
        std::memcpy(&m_paddedRows[static_cast<size_t>(row) * rowLength],
                    pixels + static_cast<size_t>(headRows + row) * rowBytes, rowLength);
    scaleRows(m_paddedRows.data(), rowLength, headRows, tailRows);
}

// An odd row of 32-bit pixels gets its last pixel once more, so that the
// last chroma sample is made of that pixel alone.
void X264Encoder::convertOddWidth(const uint8_t* pixels, size_t rowBytes, size_t rowLength)
{
    // At width 71 a row grows from 284 to 288 bytes, the last 4 copied from the pixel before them.
    const size_t evenRow = rowLength + kBytesPerPixel;
    const size_t height = m_settings.height;
    m_paddedRows.resize(evenRow * height + kReadSlack);
    for (size_t row = 0; row < height; ++row) {
        uint8_t* const target = &m_paddedRows[row * evenRow];
        std::memcpy(target, pixels + row * rowBytes, rowLength);
        std::memcpy(target + rowLength, target + rowLength - kBytesPerPixel, kBytesPerPixel);
    }
    scaleRows(m_paddedRows.data(), evenRow, 0, static_cast<int>(height));
}

// Chroma rows of an odd height already cover the even one; the luma plane
// lacks its last row.
void X264Encoder::repeatLastRow()
{
    // At height 37 the 19 chroma rows already suit height 38, and luma row 36 is copied to row 37.
    const int height = static_cast<int>(m_settings.height);
    if (height == m_codec->height)
        return;
    uint8_t* const luma = m_frame->data[0];
    const int stride = m_frame->linesize[0];
    std::memcpy(luma + height * stride, luma + (height - 1) * stride, static_cast<size_t>(m_codec->width));
}

void X264Encoder::sendFrame(const AVFrame* frame)
{
    m_pump.pump(m_codec.get(), frame, [this](const AVPacket& encoded) {
        // The span in the sample points into m_sample, so the handler's bytes last only until the
        // next packet replaces them.
        m_sample = AvccConverter::toAvcc(std::span<const uint8_t>(encoded.data, size_t(encoded.size)));
        const Sample sample { m_sample, encoded.pts, encoded.dts, takeDuration(encoded.pts),
                              (encoded.flags & AV_PKT_FLAG_KEY) != 0 };
        if (m_handler)
            m_handler(sample);
    });
}

int64_t X264Encoder::takeDuration(int64_t pts)
{
    // Drops entries until one matches: with (0, 5), (5, 5), (10, 5) queued, pts 5 discards the
    // first, returns 5 and leaves the third. A time that matches none empties the queue and gives
    // 0.
    while (!m_pendingDurations.empty()) {
        const auto [framePts, duration] = m_pendingDurations.front();
        m_pendingDurations.pop_front();
        if (framePts == pts)
            return duration;
    }
    return 0;
}

} // namespace media
