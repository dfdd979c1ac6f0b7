/*
 * Creates the tracks of a recording and passes the work on the file to WriterImpl. Each track is
 * given that WriterImpl and its backup writer, then initialised, and only then added, so a track
 * whose init throws is not registered. Closing and the file handle go straight through, while
 * metadata is appended by path without needing a Writer.
 */
#include "Writer.h"

#include "AACTrack.h"
#include "H264Track.h"
#include "MetaDataAtomWriter.h"
#include "QVX2Track.h"
#include "RawQVX2Track.h"
#include "WriterImpl.h"

#include <stdexcept>

namespace PLOX {

namespace {

// 4096 x 2304, the largest frame the H.264 level we declare allows for.
constexpr std::uint32_t kMaxH264FrameArea = 0x900000;

} // namespace

// Uses new because the constructor is private and std::make_shared could not call it.
std::shared_ptr<Writer> Writer::create(const std::string& path, CreatorAttributes creator)
{
    return std::shared_ptr<Writer>(new Writer(std::make_unique<WriterImpl>(path, creator)));
}

Writer::Writer(std::unique_ptr<WriterImpl> impl)
    : m_impl(std::move(impl))
{
}

// Defined here, where WriterImpl is a complete type; the header only declares it, and
// std::unique_ptr needs the full type to delete it.
Writer::~Writer() = default;

// A frame of exactly 4096 x 2304 passes the check, as does another shape of the same area. 65536 x
// 65536 is refused, where a 32-bit product would come to 0.
std::shared_ptr<H264Track> Writer::createH264Track(std::uint32_t width, std::uint32_t height, double framesPerSecond,
                                                   TrackTagType tag, H264_Perf_Mode performanceMode, bool flag)
{
    // In 64 bits: a 32-bit product wraps for huge sizes and would let them through.
    if (std::uint64_t{width} * height > kMaxH264FrameArea)
        throw std::runtime_error("createH264Track: Requested dimensions exceed maximum H.264 frame size");
    auto track = std::make_shared<H264Track>(*m_impl, tag, m_impl->backupWriter());
    track->init(width, height, framesPerSecond, performanceMode, flag);
    m_impl->addTrack(track);
    return track;
}

std::shared_ptr<AACTrack> Writer::createAACTrack(const AudioFormat& format, TrackTagType tag,
                                                 std::shared_ptr<AACEncoder> encoder)
{
    auto track = std::make_shared<AACTrack>(*m_impl, tag, m_impl->backupWriter(), format, std::move(encoder));
    track->init();
    m_impl->addTrack(track);
    return track;
}

std::shared_ptr<QVX2Track> Writer::createQVX2Track(std::int32_t width, std::int32_t height, std::uint32_t timeScale,
                                                   TrackTagType tag)
{
    auto track = std::make_shared<QVX2Track>(*m_impl, width, height, timeScale, tag, m_impl->backupWriter());
    track->init();
    m_impl->addTrack(track);
    return track;
}

std::shared_ptr<RawQVX2Track> Writer::createRawQVX2Track(std::int32_t width, std::int32_t height,
                                                         std::uint32_t timeScale, TrackTagType tag)
{
    auto track = std::make_shared<RawQVX2Track>(*m_impl, width, height, timeScale, tag, m_impl->backupWriter());
    track->init();
    m_impl->addTrack(track);
    return track;
}

void Writer::close()
{
    m_impl->close();
}

MP4FileHandle Writer::mp4v2FileHandle() const
{
    return m_impl->fileHandle();
}

void Writer::appendMetaDataFiles(const std::string& path, const std::vector<std::string>& streamFiles)
{
    MetaDataAtomWriter::appendMetaDataFiles(path, streamFiles);
}

} // namespace PLOX
