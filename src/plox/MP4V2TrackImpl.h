#pragma once

#include "PLOXTrack.h"

#include <memory>
#include <vector>

namespace PLOX {

class BackupWriter;
class IWriteLockProvider;
class MP4v2WriteLock;

// What every track of a PLOX file shares: each compressed sample is written to
// the MP4 file and recorded in the backup index under one hold of the
// writer's file lock, so the index never lags a chunk the file already has.
class MP4V2TrackImpl : public PLOXTrack {
public:
    MP4V2TrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                   std::shared_ptr<BackupWriter> backupWriter);

    std::uint32_t trackId() const override { return m_trackId; }
    TrackTagType trackTag() const override { return m_tag; }
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override;

    // For samples that carry a time instead of a duration: each is held until
    // the next one tells how long it lasts.
    virtual bool addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t time,
                                               std::uint64_t renderingOffset, bool isSync);

protected:
    void setTrackId(std::uint32_t trackId) { m_trackId = trackId; }
    void writeTrackTagAsTrackName(const MP4v2WriteLock& lock) const;
    const std::shared_ptr<BackupWriter>& backupWriter() const { return m_backupWriter; }
    IWriteLockProvider& writeLockProvider() const { return m_writeLockProvider; }
    // Writes the held sample with a duration of 1.
    void flushLastSample();

private:
    struct HeldSample {
        std::vector<std::uint8_t> bytes;
        std::uint32_t time = 0;
        std::uint64_t renderingOffset = 0;
        bool isSync = false;
    };

    IWriteLockProvider& m_writeLockProvider;
    std::uint32_t m_trackId = 0;
    TrackTagType m_tag;
    std::shared_ptr<BackupWriter> m_backupWriter;
    bool m_hasHeldSample = false;
    HeldSample m_heldSample;
};

} // namespace PLOX
