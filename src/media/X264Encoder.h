#pragma once

#include "FFmpegHandles.h"
#include "PacketPump.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace media {

enum class H264Profile { Baseline, Main, High };

struct X264EncoderSettings {
    // Not 0. H.264 pictures of 4:2:0 have even sizes: an odd size is encoded
    // with its last column or row repeated once; a player shows the size
    // given when the movie's track declares it.
    uint32_t width = 0;
    uint32_t height = 0;
    double framesPerSecond = 30;
    // Ticks per second of the frame times given to encodeFrame.
    int timeScale = 27000000;
    H264Profile profile = H264Profile::Baseline;
    // level_idc, as 31 for level 3.1; 0 lets the encoder choose.
    int level = 0;
    // Average bit/s; 0 keeps the encoder's constant-quality default.
    int64_t bitRate = 0;
    // Frames from one key frame to the next at most; 0 keeps the default.
    int keyFrameInterval = 0;
};

// Real-time H.264 encoder over libx264: no frame reordering, so samples
// leave in presentation order with decode time = presentation time. Each
// frame is copied (and converted to 4:2:0) on the call, so the caller's
// pixels may be reused as soon as encodeFrame returns.
class X264Encoder {
public:
    struct Sample {
        // NAL units, each behind its length as a 4-byte big-endian number.
        std::span<const uint8_t> data;
        int64_t pts;
        int64_t dts;
        int64_t duration;
        bool isSync;
    };
    using SampleHandler = std::function<void(const Sample&)>;

    // Pixel layouts encodeFrame accepts, as four-character codes.
    static constexpr uint32_t kPixelFormatBGRA = 0x42475241;   // 'BGRA'
    static constexpr uint32_t kPixelFormatRGBA = 0x52474241;   // 'RGBA'
    static constexpr uint32_t kPixelFormatARGB = 32;           // bytes A, R, G, B
    static constexpr uint32_t kPixelFormatARGBCode = 0x41524742; // 'ARGB'
    static constexpr uint32_t kPixelFormatUYVY = 0x32767579;   // '2vuy'
    static constexpr uint32_t kPixelFormatYUYV = 0x79757673;   // 'yuvs'

    X264Encoder(const X264EncoderSettings& settings, SampleHandler handler);

    const X264EncoderSettings& settings() const { return m_settings; }
    // Parameter sets without start codes.
    const std::vector<uint8_t>& sps() const { return m_sps; }
    const std::vector<uint8_t>& pps() const { return m_pps; }

    // height rows of pixels, rowBytes apart, each at least as long as a row
    // of the picture; only that much of the last row is read.
    // start and end in ticks of the settings' time scale; end > start.
    // Samples reach the handler before the call returns, or at finalize.
    void encodeFrame(const uint8_t* pixels, uint32_t pixelFormat, int rowBytes, int64_t start, int64_t end);
    // Emits every frame the encoder still holds. Nothing may be encoded
    // afterwards.
    void finalize();

private:
    void openCodec();
    void keepParameterSets();
    void convertIntoFrame(const uint8_t* pixels, uint32_t pixelFormat, int rowBytes);
    void prepareFrame();
    void prepareScaler(AVPixelFormat format);
    void scaleRows(const uint8_t* rows, size_t rowBytes, int firstRow, int rowCount);
    void convertRows(const uint8_t* pixels, size_t rowBytes, size_t rowLength);
    void convertOddWidth(const uint8_t* pixels, size_t rowBytes, size_t rowLength);
    void repeatLastRow();
    void sendFrame(const AVFrame* frame);
    int64_t takeDuration(int64_t pts);

    X264EncoderSettings m_settings;
    SampleHandler m_handler;
    CodecContextPtr m_codec;
    ScalerPtr m_converter;
    FramePtr m_frame;
    PacketPump m_pump;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
    std::vector<uint8_t> m_sample;
    // Rows read from a copy: the last ones of a frame, or all of an odd width.
    std::vector<uint8_t> m_paddedRows;
    // Durations of the frames sent and not yet back, by presentation time.
    std::deque<std::pair<int64_t, int64_t>> m_pendingDurations;
};

} // namespace media
