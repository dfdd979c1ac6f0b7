/*
 * Forwards the public track interface to an AACTrackImpl that this object alone owns, so users of
 * the header need not see that class. Construction creates no MP4 track; init does that and stores
 * its id, so call init before asking for trackId or writing PCM.
 */
#include "AACTrack.h"

#include "AACEncoder.h"
#include "AACTrackImpl.h"
#include "BackupWriter.h"

namespace PLOX {

AACTrack::AACTrack(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                   std::shared_ptr<BackupWriter> backupWriter, const AudioFormat& format,
                   std::shared_ptr<AACEncoder> encoder)
    : m_impl(std::make_unique<AACTrackImpl>(writeLockProvider, tag, std::move(backupWriter), format,
                                            std::move(encoder)))
{
}

// Defined here, where AACTrackImpl is complete, because unique_ptr cannot delete a type that is
// only forward-declared.
AACTrack::~AACTrack() = default;

std::uint32_t AACTrack::trackId() const { return m_impl->trackId(); }
void AACTrack::finalize() { m_impl->finalize(); }
double AACTrack::duration() { return m_impl->duration(); }
TrackTagType AACTrack::trackTag() const { return m_impl->trackTag(); }
void AACTrack::writeData(const std::uint8_t* bytes, int length) { m_impl->writeData(bytes, length); }
void AACTrack::init() { m_impl->init(); }

bool AACTrack::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                   std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSample(data, size, duration, renderingOffset, isSync);
}

} // namespace PLOX
