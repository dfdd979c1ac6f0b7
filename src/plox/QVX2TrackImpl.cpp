/*
 * Compresses frames into one reusable buffer and hands each result to the raw track as a sync
 * sample. init() must succeed first, as it makes the codec and the buffer that encodeFrame() uses;
 * samples compressed elsewhere go straight to the raw track.
 */
#include "QVX2TrackImpl.h"

#include "BackupWriter.h"
#include "FenwaH263.h"

#include <stdexcept>

namespace PLOX {

QVX2TrackImpl::QVX2TrackImpl(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height,
                             std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter)
    : m_raw(writeLockProvider, width, height, timeScale, tag, std::move(backupWriter))
    , m_width(width)
    , m_height(height)
{
}

QVX2TrackImpl::~QVX2TrackImpl() = default;

void QVX2TrackImpl::init()
{
    // The codec is set up before the track is added, so a size it refuses
    // leaves no empty track behind in the movie.
    m_codec = std::make_unique<FenwaH263>(2, 8, true);
    // Rows are width * 4 bytes, 288 for a width of 72; any result but 0 is a refusal.
    if (m_codec->init(m_width, m_height, int64_t(m_width) * 4, ::kPixelFormatBGRA) != 0)
        throw std::runtime_error("QVX2 codec init failed");
    m_raw.init();
    m_encodeBuffer.assign(size_t(FenwaH263::requiredEncodeBufferSize(m_width, m_height)), 0);
}

bool QVX2TrackImpl::addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                                        std::uint64_t renderingOffset, bool isSync)
{
    return m_raw.addCompressedSample(data, size, duration, renderingOffset, isSync);
}

void QVX2TrackImpl::encodeFrame(const std::uint8_t* pixels, std::uint32_t duration)
{
    // Widened before multiplying, so that a large frame's byte count isn't computed in 32 bits.
    const std::int32_t size = m_codec->compressFrame(nullptr, std::uint64_t(m_width) * std::uint64_t(m_height) * 4,
                                                     pixels, m_encodeBuffer.data(), m_encodeBuffer.size());
    // Zero bytes counts as failure too, and the throw comes before anything is stored.
    if (size <= 0)
        throw std::runtime_error("QVX2 compressFrame failed");
    // Takes effect on the following call, which keeps the sync flag passed below true for later
    // frames.
    m_codec->forceNextFrameToBeAKeyframe();
    m_raw.addCompressedSample(m_encodeBuffer.data(), std::uint32_t(size), duration, 0, true);
}

} // namespace PLOX
