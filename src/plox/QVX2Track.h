#pragma once

#include "VideoTrack.h"

#include <memory>

namespace PLOX {

class BackupWriter;
class IWriteLockProvider;
class QVX2TrackImpl;

// A screen track compressed with the QVX2 codec. Made by Writer::createQVX2Track.
class QVX2Track : public VideoTrack {
public:
    QVX2Track(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height, std::uint32_t timeScale,
              TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter);
    ~QVX2Track() override;

    std::uint32_t trackId() const override;
    void finalize() override;
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override;
    TrackTagType trackTag() const override;
    // The pixel format and row bytes are not read: frames are BGRA, rows width x 4 apart.
    void encodeFrame(const std::uint8_t* pixels, std::uint32_t duration, std::uint32_t pixelFormat,
                     int rowBytes) override;

    void init();

private:
    std::unique_ptr<QVX2TrackImpl> m_impl;
};

} // namespace PLOX
