#pragma once

#include "PLOXTrack.h"
#include "RawQVX2Track.h"

#include <memory>
#include <vector>

class FenwaH263;

namespace PLOX {

// Compresses BGRA frames with the screen codec, every frame a key frame,
// and stores them through a raw QVX2 track.
class QVX2TrackImpl : public PLOXTrack {
public:
    QVX2TrackImpl(IWriteLockProvider& writeLockProvider, std::int32_t width, std::int32_t height,
                  std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter);
    ~QVX2TrackImpl() override;

    std::uint32_t trackId() const override { return m_raw.trackId(); }
    void finalize() override { m_raw.finalize(); }
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override { return m_raw.duration(); }
    TrackTagType trackTag() const override { return m_raw.trackTag(); }

    void init();
    // The frame must be BGRA with rows exactly width x 4 bytes apart.
    void encodeFrame(const std::uint8_t* pixels, std::uint32_t duration);

private:
    RawQVX2Track m_raw;
    std::int32_t m_width, m_height;
    std::unique_ptr<FenwaH263> m_codec;
    std::vector<std::uint8_t> m_encodeBuffer;
};

} // namespace PLOX
