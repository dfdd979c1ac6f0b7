/*
 * Stands on both sides of the encoder: frames go in with their start and end in 27 MHz ticks, and
 * the results come back through the data handler interface the class inherits. They arrive either
 * as finished MP4 samples or as Annex B pieces, whose slices are gathered in m_accessUnit until
 * the frame is complete. init must run first, since it creates the encoder and the file track.
 * finalize encodes the held frame before it drains the encoder, then flushes the last sample.
 */
#pragma once

#include "H264EncoderDataHandler.h"
#include "H264EncoderSettings.h"
#include "H264PerfMode.h"
#include "MP4FrameData.h"
#include "MP4V2TrackImpl.h"

#include <memory>
#include <vector>

namespace PLOX {

class H264Encoder;
class NALUnit;

class H264TrackImpl : public MP4V2TrackImpl, public H264EncoderDataHandler {
public:
    static constexpr std::int64_t kTicksPerSecond = 27000000;
    // The time scale is the frame rate times this, so 29.97 fps gives 29970 units per second.
    static constexpr std::uint32_t kUnitsPerFrame = 1000;

    H264TrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                  std::shared_ptr<BackupWriter> backupWriter);
    ~H264TrackImpl() override;

    void init(std::uint32_t width, std::uint32_t height, double framesPerSecond, H264_Perf_Mode performanceMode,
              bool flag);
    void finalize() override;
    void encodeFrame(const std::uint8_t* pixels, std::uint32_t framePeriods, std::uint32_t pixelFormat,
                     int rowBytes);
    // For frames that carry their time in frame periods: each is kept until
    // the next one tells how long it lasts.
    void encodeFrameWithOffset(const std::uint8_t* pixels, std::uint32_t time, std::uint32_t pixelFormat,
                               int rowBytes);
    void addSPS(const std::uint8_t* bytes, std::uint32_t length);
    void addPPS(const std::uint8_t* bytes, std::uint32_t length);
    std::uint32_t timeScale() const;
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }

    void handleH264ElementaryStreamData(const std::uint8_t* bytes, std::uint32_t length, std::int64_t start,
                                        std::int64_t end, bool isSync) override;
    void handleH264ElementaryStreamTimeStamp(std::int64_t start, std::int64_t end) override;
    void handleH264SPS(const std::uint8_t* bytes, std::uint32_t length) override;
    void handleH264PPS(const std::uint8_t* bytes, std::uint32_t length) override;
    void handleH264Sample(const std::uint8_t* bytes, std::uint32_t length, std::int64_t duration,
                          bool isSync) override;

protected:
    // Called by init, so a subclass can supply its own encoder. The result is used without a null
    // check.
    virtual std::unique_ptr<H264Encoder> createEncoder(const H264EncoderSettings& settings);

private:
    struct HeldFrame {
        std::vector<std::uint8_t> pixels;
        std::uint32_t time = 0;
        std::uint32_t pixelFormat = 0;
        int rowBytes = 0;
    };

    void addTrackToFile();
    void encodeHeldFrame(std::uint32_t framePeriods);
    void handleNALUnit(const NALUnit& unit, bool isSync);
    void writeAccessUnit();

    std::unique_ptr<H264Encoder> m_encoder;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    double m_framesPerSecond = 0.0;
    // End of the latest frame in ticks, and so the start of the next.
    std::int64_t m_time = 0;
    // Frame periods given so far: frame ends are derived from their total.
    std::uint64_t m_framePeriods = 0;
    // What the encoder has handed back, and its end in units of the track.
    std::int64_t m_ticksHandled = 0;
    std::int64_t m_unitsWritten = 0;
    bool m_hasHeldFrame = false;
    HeldFrame m_heldFrame;
    MP4FrameData m_accessUnit;
    // Must be set before the slice that completes the unit arrives, as their difference becomes
    // the sample's duration.
    std::int64_t m_accessUnitStart = 0;
    std::int64_t m_accessUnitEnd = 0;
};

} // namespace PLOX
