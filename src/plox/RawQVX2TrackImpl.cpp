/*
 * Creates the MP4 track and, when there is a backup writer, describes it in the backup index; the
 * base class handles the samples. init() must run before any sample is added, because it sets the
 * track id.
 */
#include "RawQVX2TrackImpl.h"

#include "BackupRecords.h"
#include "BackupWriter.h"
#include "IWriteLockProvider.h"
#include "MP4v2WriteLock.h"

namespace PLOX {

RawQVX2TrackImpl::RawQVX2TrackImpl(IWriteLockProvider& writeLockProvider, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t timeScale, TrackTagType tag,
                                   std::shared_ptr<BackupWriter> backupWriter)
    : MP4V2TrackImpl(writeLockProvider, tag, std::move(backupWriter))
    , m_width(width)
    , m_height(height)
    , m_timeScale(timeScale)
{
}

// A failed track creation leaves id 0, and every later sample write then
// fails with the track base's error.
void RawQVX2TrackImpl::init()
{
    // Held to the end of init(), so the new track and its name are written under one lock.
    const auto lock = writeLockProvider().getWriteLock();
    setTrackId(MP4AddQVX2VideoTrack(lock->fileHandle(), m_timeScale, 1, static_cast<std::uint16_t>(m_width),
                                    static_cast<std::uint16_t>(m_height)));
    writeTrackTagAsTrackName(*lock);
    // The recoverer skips samples whose track record it hasn't read, so the track is announced
    // here, before its samples.
    if (backupWriter()) {
        const auto record = BackupRecords::videoTrackRecord(trackId(), BackupRecords::kQVX2Codec, trackTag(), m_width,
                                                            m_height, double(m_timeScale));
        backupWriter()->addTrack(trackId(), record.data(), record.size());
    }
}

} // namespace PLOX
