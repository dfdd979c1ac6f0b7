/*
 * Forwards to a RawQVX2TrackImpl, which does the MP4 and backup work. After init(), samples arrive
 * either with a known duration or with a timestamp; in the second case each is held until its
 * successor comes, and finalize() writes the last one.
 */
#include "RawQVX2Track.h"

#include "BackupWriter.h"
#include "RawQVX2TrackImpl.h"

namespace PLOX {

// Sizes turn unsigned here without a check, so a negative width would arrive as a very large
// number.
RawQVX2Track::RawQVX2Track(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height,
                           std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter)
    : m_impl(std::make_unique<RawQVX2TrackImpl>(writeLockProvider, std::uint32_t(width), std::uint32_t(height),
                                                timeScale, tag, std::move(backupWriter)))
{
}

// Needs the complete RawQVX2TrackImpl type, which the header only declares.
RawQVX2Track::~RawQVX2Track() = default;

std::uint32_t RawQVX2Track::trackId() const { return m_impl->trackId(); }
void RawQVX2Track::finalize() { m_impl->finalize(); }
double RawQVX2Track::duration() { return m_impl->duration(); }
TrackTagType RawQVX2Track::trackTag() const { return m_impl->trackTag(); }
void RawQVX2Track::init() { m_impl->init(); }
std::uint32_t RawQVX2Track::width() const { return m_impl->width(); }
std::uint32_t RawQVX2Track::height() const { return m_impl->height(); }

bool RawQVX2Track::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                       std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSample(data, size, duration, renderingOffset, isSync);
}

// Takes a point in time where addCompressedSample takes a length: timestamps 10 and 25 give the
// first sample a duration of 15.
bool RawQVX2Track::addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t timestamp,
                                                 std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSampleWithOffset(data, size, timestamp, renderingOffset, isSync);
}

} // namespace PLOX
