/*
 * Forwards every call to one H264TrackImpl, which the constructor creates and the track alone
 * owns, so the MP4 and encoder details stay out of the public header. Frames must wait for init,
 * because the encoder does not exist and the frame rate is zero before it. Compressed samples go
 * past the encoder.
 */
#include "H264Track.h"

#include "BackupWriter.h"
#include "H264TrackImpl.h"

namespace PLOX {

H264Track::H264Track(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                     std::shared_ptr<BackupWriter> backupWriter)
    : m_impl(std::make_unique<H264TrackImpl>(writeLockProvider, tag, std::move(backupWriter)))
{
}

// Defaulted here because destroying m_impl needs the complete H264TrackImpl, which the header only
// declares.
H264Track::~H264Track() = default;

std::uint32_t H264Track::trackId() const { return m_impl->trackId(); }
void H264Track::finalize() { m_impl->finalize(); }
double H264Track::duration() { return m_impl->duration(); }
TrackTagType H264Track::trackTag() const { return m_impl->trackTag(); }
std::uint32_t H264Track::timeScale() const { return m_impl->timeScale(); }
std::uint32_t H264Track::width() const { return m_impl->width(); }
std::uint32_t H264Track::height() const { return m_impl->height(); }

bool H264Track::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                    std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSample(data, size, duration, renderingOffset, isSync);
}

// framePeriods is a length, not a time: at 15 fps a value of 2 makes the frame last 2/15 s.
void H264Track::encodeFrame(const std::uint8_t* pixels, std::uint32_t framePeriods, std::uint32_t pixelFormat,
                            int rowBytes)
{
    m_impl->encodeFrame(pixels, framePeriods, pixelFormat, rowBytes);
}

void H264Track::encodeFrameWithOffset(const std::uint8_t* pixels, std::uint32_t time, std::uint32_t pixelFormat,
                                      int rowBytes)
{
    m_impl->encodeFrameWithOffset(pixels, time, pixelFormat, rowBytes);
}

// At 15 fps the time scale is 15000, so a sample one frame after time 0 carries time 1000.
bool H264Track::addCompressedSampleWithOffset(const std::uint8_t* data, std::uint32_t size, std::uint32_t time,
                                              std::uint64_t renderingOffset, bool isSync)
{
    return m_impl->addCompressedSampleWithOffset(data, size, time, renderingOffset, isSync);
}

void H264Track::init(std::uint32_t width, std::uint32_t height, double framesPerSecond,
                     H264_Perf_Mode performanceMode, bool flag)
{
    m_impl->init(width, height, framesPerSecond, performanceMode, flag);
}

void H264Track::addSPS(const std::uint8_t* bytes, std::uint32_t length) { m_impl->addSPS(bytes, length); }
void H264Track::addPPS(const std::uint8_t* bytes, std::uint32_t length) { m_impl->addPPS(bytes, length); }

} // namespace PLOX
