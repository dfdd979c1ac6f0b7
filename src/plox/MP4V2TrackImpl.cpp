/*
 * Writes compressed samples to one MP4 track, either with a known duration or with a time from
 * which the duration is worked out. A timed sample is copied and held, then goes out through the
 * direct path when its successor arrives, so output runs one sample behind. The last one has no
 * successor and is written by the flush. Each access to the file needs a write lock; naming the
 * track uses the one its caller already holds.
 */
#include "MP4V2TrackImpl.h"

#include "BackupWriter.h"
#include "IWriteLockProvider.h"
#include "MP4v2WriteLock.h"

#include <stdexcept>
#include <string>

namespace PLOX {

MP4V2TrackImpl::MP4V2TrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                               std::shared_ptr<BackupWriter> backupWriter)
    : m_writeLockProvider(writeLockProvider)
    , m_tag(tag)
    , m_backupWriter(std::move(backupWriter))
{
}

bool MP4V2TrackImpl::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                         std::uint64_t renderingOffset, bool isSync)
{
    const auto lock = m_writeLockProvider.getWriteLock();
    if (!MP4WriteSample(lock->fileHandle(), m_trackId, data, size, duration, renderingOffset, isSync))
        throw std::runtime_error("MP4V2TrackImpl: MP4WriteSample failed");
    if (m_backupWriter)
        m_backupWriter->updateBackupEntries(lock->fileHandle(), m_trackId);
    return true;
}

bool MP4V2TrackImpl::addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t time,
                                                   std::uint64_t renderingOffset, bool isSync)
{
    if (m_hasHeldSample) {
        const auto& held = m_heldSample;
        // Times 100 and 130 give the held sample a duration of 30. The unsigned 32-bit subtraction
        // stays right when the time wraps: 5 after 4294967290 gives 11.
        addCompressedSample(held.bytes.data(), static_cast<std::uint32_t>(held.bytes.size()), time - held.time,
                            held.renderingOffset, held.isSync);
    }
    m_heldSample.bytes.assign(data, data + size);
    m_heldSample.time = time;
    m_heldSample.renderingOffset = renderingOffset;
    m_heldSample.isSync = isSync;
    m_hasHeldSample = true;
    return true;
}

void MP4V2TrackImpl::flushLastSample()
{
    if (!m_hasHeldSample)
        return;
    // Reset before the write, so a second flush does nothing even if this write throws.
    m_hasHeldSample = false;
    const auto& held = m_heldSample;
    addCompressedSample(held.bytes.data(), static_cast<std::uint32_t>(held.bytes.size()), 1, held.renderingOffset,
                        held.isSync);
    m_heldSample.bytes = {};
}

double MP4V2TrackImpl::duration()
{
    const auto lock = m_writeLockProvider.getWriteLock();
    if (lock->fileHandle() == MP4_INVALID_FILE_HANDLE)
        return 0.0;
    const MP4Duration duration = MP4GetTrackDuration(lock->fileHandle(), m_trackId);
    const std::uint32_t timeScale = MP4GetTrackTimeScale(lock->fileHandle(), m_trackId);
    if (duration == MP4_INVALID_DURATION || timeScale == 0)
        return 0.0;
    // 900 units at a time scale of 600 give 1.5 seconds; without the cast the integer division
    // would drop the half.
    return static_cast<double>(duration) / timeScale;
}

void MP4V2TrackImpl::writeTrackTagAsTrackName(const MP4v2WriteLock& lock) const
{
    MP4SetTrackName(lock.fileHandle(), m_trackId, std::to_string(m_tag).c_str());
}

} // namespace PLOX
