#pragma once

#include "PLOXTrack.h"

#include <memory>

namespace PLOX {

class BackupWriter;
class IWriteLockProvider;
class RawQVX2TrackImpl;

// A video track of QVX2 samples compressed elsewhere. Made by
// Writer::createRawQVX2Track; the recoverer rebuilds such tracks.
class RawQVX2Track : public PLOXTrack {
public:
    RawQVX2Track(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height,
                 std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter);
    ~RawQVX2Track() override;

    std::uint32_t trackId() const override;
    void finalize() override;
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override;
    TrackTagType trackTag() const override;

    void init();
    // The sample is held until the next one tells its duration.
    bool addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t timestamp,
                                       std::uint64_t renderingOffset, bool isSync);
    std::uint32_t width() const;
    std::uint32_t height() const;

private:
    std::unique_ptr<RawQVX2TrackImpl> m_impl;
};

} // namespace PLOX
