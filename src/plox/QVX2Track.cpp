/*
 * Passes each call on to a QVX2TrackImpl, which keeps the codec and the raw track out of the
 * public header. The caller must run init() before encodeFrame(), because init() creates the codec
 * and its output buffer.
 */
#include "QVX2Track.h"

#include "BackupWriter.h"
#include "QVX2TrackImpl.h"

namespace PLOX {

QVX2Track::QVX2Track(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height,
                     std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter)
    : m_impl(std::make_unique<QVX2TrackImpl>(writeLockProvider, width, height, timeScale, tag, std::move(backupWriter)))
{
}

// Defined here because unique_ptr needs the complete QVX2TrackImpl type to delete it.
QVX2Track::~QVX2Track() = default;

std::uint32_t QVX2Track::trackId() const { return m_impl->trackId(); }
void QVX2Track::finalize() { m_impl->finalize(); }
double QVX2Track::duration() { return m_impl->duration(); }
TrackTagType QVX2Track::trackTag() const { return m_impl->trackTag(); }
void QVX2Track::init() { m_impl->init(); }

bool QVX2Track::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                    std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSample(data, size, duration, renderingOffset, isSync);
}

// The two unnamed parameters are dropped, so a caller may pass any value for them.
void QVX2Track::encodeFrame(const std::uint8_t* pixels, std::uint32_t duration, std::uint32_t, int)
{
    m_impl->encodeFrame(pixels, duration);
}

} // namespace PLOX
