/*
 * Declares the working half of an AAC track, which is both an MP4 track and the receiver of its
 * encoder's output.
 */
#pragma once

#include "AACEncoderOutputHandler.h"
#include "AACSettings.h"
#include "AudioFormat.h"
#include "MP4V2TrackImpl.h"

#include <array>
#include <memory>

namespace PLOX {

class AACEncoder;

class AACTrackImpl : public MP4V2TrackImpl, public AACEncoderOutputHandler {
public:
    // PCM frames per channel in one AAC frame, about 21.3 ms at 48000 Hz.
    static constexpr std::uint32_t kFramesPerSample = 1024;

    AACTrackImpl(IWriteLockProvider& writeLockProvider, TrackTagType tag, std::shared_ptr<BackupWriter> backupWriter,
                 const AudioFormat& format, std::shared_ptr<AACEncoder> encoder);
    ~AACTrackImpl() override;

    void init();
    void finalize() override;
    void writeData(const std::uint8_t* bytes, int length);
    void receivedAACSample(const std::uint8_t* bytes, std::uint32_t length) override;

    // The two-byte AudioSpecificConfig; throws "Invalid sample rate".
    static std::array<std::uint8_t, 2> audioSpecificConfig(const AACSettings& settings);

private:
    // Format of the incoming PCM, kept for the backup record.
    AudioFormat m_format;
    // Must not be null: the constructor and destructor both dereference it.
    std::shared_ptr<AACEncoder> m_encoder;
};

} // namespace PLOX
