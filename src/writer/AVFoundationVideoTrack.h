#pragma once

#include "MediaTime.h"
#include "QVXPixelBuffer.h"
#include "AVFoundationTrack.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AssetWriter;
namespace media {
class X264Encoder;
struct X264EncoderSettings;
}

// Profile-level identifiers of H.264 output.
constexpr const char* kProfileLevelH264Baseline31 = "H264_Baseline_3_1";
constexpr const char* kProfileLevelH264Baseline41 = "H264_Baseline_4_1";
constexpr const char* kProfileLevelH264MainAutoLevel = "H264_Main_AutoLevel";
// The codec identifier of H.264.
constexpr const char* kVideoCodecH264 = "avc1";

// The profile level for frames of that size and rate: Baseline 3.1 up to
// 1280 x 720 at 30 frames/s, Baseline 4.1 up to 2^21 pixels at 30 frames/s,
// Main with the level left to the encoder above that.
QVXWRITER_EXPORT const char* profileLevelForDimensions(int framesPerSecond, double width, double height);

// What the track asks of its compressor.
struct QVXWRITER_EXPORT VideoOutputSettings {
    std::string codec;
    int width = 0;
    int height = 0;
    std::string profileLevel;
    // Bits per second; 0 leaves the rate to the encoder.
    int64_t averageBitRate = 0;

    static VideoOutputSettings make(const std::string& codec, double width, double height,
                                    std::optional<int64_t> bitRateInKbps);
};

// Video track fed with raw frames (pixel memory or pixel buffers), which it
// compresses as H.264.
class QVXWRITER_EXPORT AVFoundationVideoTrack : public AVFoundationTrack {
public:

    // Null, with the reason logged, for a codec other than H.264, a pixel
    // format the encoder does not take, or a size it cannot encode.
    static std::unique_ptr<AVFoundationVideoTrack> create(std::shared_ptr<AssetWriter> writer,
                                                          const std::string& codecType, double width,
                                                          double height, uint32_t pixelFormat,
                                                          std::optional<int64_t> bitRateInKbps);
    ~AVFoundationVideoTrack() override;

    const VideoOutputSettings& outputSettings() const { return m_settings; }
    // The presentation time of the last frame written from pixel memory.
    MediaTime duration() const { return m_currentTime; }

    // Rows of width x 4 bytes.
    bool writePixelData(const void* pixels, MediaTime presentationTime);
    // The pixels are height rows, rowBytes apart. Of each row the encoder
    // takes what the smaller of rowBytes and the row's length holds; the
    // rest of a shorter row is zeros.
    bool writePixelData(const void* pixels, int64_t rowBytes, MediaTime presentationTime);
    // The same for the buffer's own rows. Leaves duration() as it is.
    bool writePixelBuffer(const QVXPixelBuffer& buffer, MediaTime presentationTime);


private:
    AVFoundationVideoTrack(std::shared_ptr<AssetWriter> writer, const VideoOutputSettings& settings,
                           uint32_t pixelFormat);
    bool encode(const void* pixels, uint32_t pixelFormat, int64_t rowBytes, MediaTime presentationTime);
    const uint8_t* copyRowsWithin(const uint8_t* pixels, int64_t rowBytes, int64_t rowLength);

    VideoOutputSettings m_settings;
    uint32_t m_pixelFormat;
    MediaTime m_currentTime;
    std::unique_ptr<media::X264Encoder> m_encoder;
    // Frames whose rows are shorter than a row of the picture, made whole.
    std::vector<uint8_t> m_wholeRows;
    bool m_lastAppendSucceeded = true;
};
