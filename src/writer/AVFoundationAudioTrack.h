#pragma once

#include "AudioStreamBasicDescription.h"
#include "MediaSampleBuffer.h"
#include "MediaTime.h"
#include "AVFoundationTrack.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <memory>
#include <vector>

class AssetWriter;
namespace media {
class AacEncoder;
}

// What the track asks of its audio compressor.
struct AudioOutputSettings {
    static constexpr uint32_t kLayoutTagMono = 0x640001;
    static constexpr uint32_t kLayoutTagStereo = 0x650002;

    uint32_t formatID = 0;
    double sampleRate = 0;
    uint32_t numberOfChannels = 0;
    // Compressed output only.
    uint32_t encoderBitRatePerChannel = 0;
    // PCM output only: 16-bit little-endian interleaved integers.
    uint32_t linearPCMBitDepth = 0;
    bool linearPCMIsBigEndian = false;
    bool linearPCMIsFloat = false;
    bool linearPCMIsNonInterleaved = false;
    // The channel layout as stored: empty for compressed output, 12 bytes
    // (tag, bitmap 0, no channel descriptions) for PCM.
    std::vector<uint8_t> channelLayout;

    static AudioOutputSettings compressed(uint32_t formatID, const AudioStreamBasicDescription& description);
    static AudioOutputSettings linearPCM(float sampleRate, uint32_t channels);
};

// Audio track: PCM blocks or PCM sample buffers in, AAC or 16-bit PCM in the
// movie. Every block is placed at the track's running sample position, so
// the audio timeline has no gaps whatever the blocks' own times were.
class QVXWRITER_EXPORT AVFoundationAudioTrack : public AVFoundationTrack {
public:

    // 44100 Hz, 2 channels.
    static std::unique_ptr<AVFoundationAudioTrack> create(std::shared_ptr<AssetWriter> writer, uint32_t formatID);
    static std::unique_ptr<AVFoundationAudioTrack> create(std::shared_ptr<AssetWriter> writer, uint32_t formatID,
                                                          const AudioStreamBasicDescription& description);
    // Null, with "assetWriter can't handle audio outputSettings" logged,
    // when the movie cannot carry such audio.
    static std::unique_ptr<AVFoundationAudioTrack> create(std::shared_ptr<AssetWriter> writer,
                                                          const AudioOutputSettings& settings);
    ~AVFoundationAudioTrack() override;

    const AudioOutputSettings& outputSettings() const { return m_settings; }
    // The end of the audio placed so far.
    MediaTime duration() const { return m_currentTime; }
    int64_t currentSamplePosition() const { return m_currentSamplePosition; }

    // Interleaved PCM at the track's sample rate. The timeline moves on by
    // the block's frames even when the block is then dropped.
    bool writeAudioData(const void* bytes, int length, const AudioStreamBasicDescription& description);
    // The timeline moves on only when the sample was appended.
    bool writeRetainedAudioSample(MediaSampleBuffer&& sample);


private:
    AVFoundationAudioTrack(std::shared_ptr<AssetWriter> writer, const AudioOutputSettings& settings);
    bool appendPcm(const uint8_t* bytes, uint32_t length, const AudioStreamBasicDescription& description,
                   int64_t position);
    void makeEncoder(const AudioStreamBasicDescription& input);
    bool encodeAac(const uint8_t* bytes, uint32_t length, const AudioStreamBasicDescription& description);
    bool writePcm(const uint8_t* bytes, uint32_t length, const AudioStreamBasicDescription& description,
                  int64_t position);
    void advanceTo(int64_t position);
    int32_t timeScale() const { return int32_t(m_settings.sampleRate); }

    AudioOutputSettings m_settings;
    int64_t m_currentSamplePosition = 0;
    MediaTime m_currentTime;
    std::shared_ptr<AssetWriter> m_assetWriter;
    std::unique_ptr<media::AacEncoder> m_encoder;
    AudioStreamBasicDescription m_encoderInput;
    bool m_encoderUsed = false;
    bool m_lastAppendSucceeded = true;
};
