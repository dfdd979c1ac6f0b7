#pragma once

#include "AudioFormat.h"
#include "AudioTrack.h"

#include <memory>

namespace PLOX {

class AACEncoder;
class AACTrackImpl;
class BackupWriter;
class IWriteLockProvider;

// An AAC audio track: interleaved PCM in, one MP4 sample per AAC frame of 1024
// PCM frames out. Made by Writer::createAACTrack.
class AACTrack : public AudioTrack {
public:
    AACTrack(IWriteLockProvider& writeLockProvider, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter,
             const AudioFormat& format, std::shared_ptr<AACEncoder> encoder);
    ~AACTrack() override;

    std::uint32_t trackId() const override;
    void finalize() override;
    bool addCompressedSample(const std::uint8_t* data, std::uint32_t size, std::uint64_t duration,
                             std::uint64_t renderingOffset, bool isSync) override;
    double duration() override;
    TrackTagType trackTag() const override;
    void writeData(const std::uint8_t* bytes, int length) override;

    void init();

private:
    std::unique_ptr<AACTrackImpl> m_impl;
};

} // namespace PLOX
