#pragma once

#include "MP4V2TrackImpl.h"

namespace PLOX {

// Stores samples that are already QVX2-compressed in a "qvx2" track.
class RawQVX2TrackImpl : public MP4V2TrackImpl {
public:
    RawQVX2TrackImpl(IWriteLockProvider& writeLockProvider, std::uint32_t width, std::uint32_t height,
                     std::uint32_t timeScale, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter);

    void init();
    void finalize() override { flushLastSample(); }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }

private:
    std::uint32_t m_width, m_height, m_timeScale;
};

} // namespace PLOX
