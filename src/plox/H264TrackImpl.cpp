#include "H264TrackImpl.h"

#include "BackupRecords.h"
#include "BackupWriter.h"
#include "H264Encoder.h"
#include "IWriteLockProvider.h"
#include "MP4v2WriteLock.h"
#include "NALUnit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace PLOX {

namespace {

// What the track declares in its configuration, whatever the encoder makes:
// Baseline profile, constraint set 0, level 3.1, 4-byte NAL lengths.
constexpr std::uint8_t kProfileBaseline = 66;
constexpr std::uint8_t kProfileCompatibility = 0x80;
constexpr std::uint8_t kLevel31 = 31;
constexpr std::uint8_t kNalLengthSizeMinusOne = 3;

} // namespace

H264TrackImpl::H264TrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag,
                             std::shared_ptr<BackupWriter> backupWriter)
    : MP4V2TrackImpl(writeLockProvider, tag, std::move(backupWriter))
{
}

H264TrackImpl::~H264TrackImpl() = default;

void H264TrackImpl::init(std::uint32_t width, std::uint32_t height, double framesPerSecond,
                         H264_Perf_Mode performanceMode, bool flag)
{
    if (!(framesPerSecond > 0.0))
        throw std::runtime_error("createH264Track: frames per second must be positive");
    m_width = width & ~1u;
    m_height = height & ~1u;
    m_framesPerSecond = framesPerSecond;
    m_time = 0;
    m_framePeriods = 0;
    m_ticksHandled = 0;
    m_unitsWritten = 0;
    m_hasHeldFrame = false;
    m_accessUnit.clear();
    m_encoder = createEncoder({m_width, m_height, framesPerSecond, performanceMode, flag});
    addTrackToFile();
}

std::unique_ptr<H264Encoder> H264TrackImpl::createEncoder(const H264EncoderSettings& settings)
{
    return H264Encoder::create(settings, *this);
}

void H264TrackImpl::addTrackToFile()
{
    const auto lock = writeLockProvider().getWriteLock();
    const MP4TrackId trackId =
        MP4AddH264VideoTrack(lock->fileHandle(), timeScale(), kUnitsPerFrame, static_cast<std::uint16_t>(m_width),
                             static_cast<std::uint16_t>(m_height), kProfileBaseline, kProfileCompatibility, kLevel31,
                             kNalLengthSizeMinusOne);
    if (trackId == MP4_INVALID_TRACK_ID)
        throw std::runtime_error("MP4AddH264VideoTrack failed");
    setTrackId(trackId);
    writeTrackTagAsTrackName(*lock);
    if (backupWriter()) {
        const auto record = BackupRecords::videoTrackRecord(trackId, BackupRecords::kH264Codec, trackTag(), m_width,
                                                            m_height, m_framesPerSecond);
        backupWriter()->addTrack(trackId, record.data(), record.size());
    }
}

std::uint32_t H264TrackImpl::timeScale() const
{
    return static_cast<std::uint32_t>(std::floor(m_framesPerSecond * 1000.0 + 0.5));
}

// What is still held would otherwise be lost: the last time-stamped frame
// and sample are given one frame period.
void H264TrackImpl::finalize()
{
    if (m_hasHeldFrame)
        encodeHeldFrame(1);
    m_encoder->finalize();
    flushLastSample();
}

// Frame ends are truncated from the total of frame periods, not frame by
// frame, so that at rates like 29.97 the lost fractions of a tick do not add up.
void H264TrackImpl::encodeFrame(const std::uint8_t* pixels, std::uint32_t framePeriods, std::uint32_t pixelFormat,
                                int rowBytes)
{
    m_framePeriods += framePeriods;
    const auto end = static_cast<std::int64_t>(static_cast<double>(m_framePeriods) *
                                               (static_cast<double>(kTicksPerSecond) / m_framesPerSecond));
    if (rowBytes == -1)
        rowBytes = static_cast<int>(m_width * 4);
    m_encoder->encodeFrame(pixels, m_time, end, pixelFormat, rowBytes);
    m_time = end;
}

void H264TrackImpl::encodeFrameWithOffset(const std::uint8_t* pixels, std::uint32_t time, std::uint32_t pixelFormat,
                                          int rowBytes)
{
    if (rowBytes == -1)
        rowBytes = static_cast<int>(m_width * 4);
    if (m_hasHeldFrame)
        encodeHeldFrame(time - m_heldFrame.time);
    const std::size_t size = static_cast<std::size_t>(rowBytes) * m_height;
    m_heldFrame.pixels.assign(pixels, pixels + size);
    m_heldFrame.time = time;
    m_heldFrame.pixelFormat = pixelFormat;
    m_heldFrame.rowBytes = rowBytes;
    m_hasHeldFrame = true;
}

void H264TrackImpl::encodeHeldFrame(std::uint32_t framePeriods)
{
    m_hasHeldFrame = false;
    encodeFrame(m_heldFrame.pixels.data(), framePeriods, m_heldFrame.pixelFormat, m_heldFrame.rowBytes);
}

void H264TrackImpl::addSPS(const std::uint8_t* bytes, std::uint32_t length)
{
    if (!bytes)
        return;
    const auto lock = writeLockProvider().getWriteLock();
    MP4AddH264SequenceParameterSet(lock->fileHandle(), trackId(), bytes, static_cast<std::uint16_t>(length));
    if (backupWriter())
        backupWriter()->writeH264SPS(trackId(), bytes, length);
}

void H264TrackImpl::addPPS(const std::uint8_t* bytes, std::uint32_t length)
{
    if (!bytes)
        return;
    const auto lock = writeLockProvider().getWriteLock();
    MP4AddH264PictureParameterSet(lock->fileHandle(), trackId(), bytes, static_cast<std::uint16_t>(length));
    if (backupWriter())
        backupWriter()->writeH264PPS(trackId(), bytes, length);
}

void H264TrackImpl::handleH264ElementaryStreamTimeStamp(std::int64_t start, std::int64_t end)
{
    m_accessUnitStart = start;
    m_accessUnitEnd = end;
}

void H264TrackImpl::handleH264ElementaryStreamData(const std::uint8_t* bytes, std::uint32_t length, std::int64_t,
                                                   std::int64_t, bool isSync)
{
    if (!bytes)
        return;
    for (const NALUnit& unit : NALUnit::split(bytes, length))
        handleNALUnit(unit, isSync);
}

void H264TrackImpl::handleNALUnit(const NALUnit& unit, bool isSync)
{
    switch (unit.type()) {
    case NALUnit::kTypeSequenceParameterSet:
    case NALUnit::kTypePictureParameterSet: {
        const auto set = unit.bytes();
        if (unit.type() == NALUnit::kTypeSequenceParameterSet)
            addSPS(set.data(), static_cast<std::uint32_t>(set.size()));
        else
            addPPS(set.data(), static_cast<std::uint32_t>(set.size()));
        return;
    }
    case NALUnit::kTypeSEI:
    case NALUnit::kTypeEndOfSequence:
        m_accessUnit.appendNALUnit(unit);
        return;
    default:
        break;
    }
    if (!unit.isSlice())
        return;
    m_accessUnit.appendSlice(unit, isSync);
    if (m_accessUnit.sliceCount() == static_cast<std::uint32_t>(m_encoder->slicesPerFrame()))
        writeAccessUnit();
}

// Taken out before it is written: a sample the file refuses must not stay
// to be written again with the next unit.
void H264TrackImpl::writeAccessUnit()
{
    const std::int64_t units = (m_accessUnitEnd - m_accessUnitStart) * std::int64_t{timeScale()} / kTicksPerSecond;
    const std::vector<std::uint8_t> sample = m_accessUnit.bytes();
    const bool isSync = m_accessUnit.isSync();
    m_accessUnit.clear();
    addCompressedSample(sample.data(), static_cast<std::uint32_t>(sample.size()),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(units, 0)), 0, isSync);
}

void H264TrackImpl::handleH264SPS(const std::uint8_t* bytes, std::uint32_t length)
{
    addSPS(bytes, length);
}

void H264TrackImpl::handleH264PPS(const std::uint8_t* bytes, std::uint32_t length)
{
    addPPS(bytes, length);
}

// A sample lasts from the track's end so far to its own end, rounded to whole
// units of the track's scale. Converting each duration on its own would cut a
// 29.97 fps frame of 900900 ticks to 999 units instead of 1000, and the video
// would fall 0.1% behind the sound.
void H264TrackImpl::handleH264Sample(const std::uint8_t* bytes, std::uint32_t length, std::int64_t duration,
                                     bool isSync)
{
    m_ticksHandled += duration;
    const std::int64_t end = (std::int64_t{timeScale()} * m_ticksHandled + kTicksPerSecond / 2) / kTicksPerSecond;
    addCompressedSample(bytes, length, static_cast<std::uint64_t>(std::max<std::int64_t>(end - m_unitsWritten, 0)),
                        0, isSync);
    // A sample that could not be written leaves its time to the next one.
    m_unitsWritten = std::max(end, m_unitsWritten);
}

} // namespace PLOX
