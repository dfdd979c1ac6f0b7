#pragma once

#include "H264PerfMode.h"
#include "VideoTrack.h"

#include <memory>

namespace PLOX {

class BackupWriter;
class H264TrackImpl;
class IWriteLockProvider;

// An H.264 video track: raw frames in, H.264 samples of the frame rate's
// periods out. Made by Writer::createH264Track.
class H264Track : public VideoTrack {
public:
    H264Track(IWriteLockProvider& writeLockProvider, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter);
    ~H264Track() override;

    std::uint32_t trackId() const override;
    void finalize() override;
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override;
    TrackTagType trackTag() const override;
    void encodeFrame(const std::uint8_t* pixels, std::uint32_t framePeriods, std::uint32_t pixelFormat,
                     int rowBytes) override;
    // Frames and samples that carry a time instead of a length: each is kept
    // until the next tells how long it lasts (the last gets one frame period
    // or unit at finalize). Times are frame periods for frames and units of
    // the track's time scale for samples.
    virtual void encodeFrameWithOffset(const std::uint8_t* pixels, std::uint32_t time, std::uint32_t pixelFormat,
                                       int rowBytes);
    virtual bool addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t time,
                                               std::uint64_t renderingOffset, bool isSync);

    void init(std::uint32_t width, std::uint32_t height, double framesPerSecond, H264_Perf_Mode performanceMode,
              bool flag);
    void addSPS(const std::uint8_t* bytes, std::uint32_t length);
    void addPPS(const std::uint8_t* bytes, std::uint32_t length);
    std::uint32_t timeScale() const;
    std::uint32_t width() const;
    std::uint32_t height() const;

private:
    std::unique_ptr<H264TrackImpl> m_impl;
};

} // namespace PLOX
