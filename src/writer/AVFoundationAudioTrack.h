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
class SampleRateConverter;
}

// What the track asks of its audio compressor.
struct QVXWRITER_EXPORT AudioOutputSettings {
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
// the audio timeline has no gaps whatever the blocks' own times were. PCM of
// another rate or channel count is converted to the track's; the position
// counts frames at the track's rate.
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
    // 16-bit PCM of that rate and channel count.
    static std::unique_ptr<AVFoundationAudioTrack> createLPCM(std::shared_ptr<AssetWriter> writer, float sampleRate,
                                                              uint32_t channels);
    ~AVFoundationAudioTrack() override;

    const AudioOutputSettings& outputSettings() const { return m_settings; }
    // The end of the audio placed so far.
    MediaTime duration() const { return m_currentTime; }
    int64_t currentSamplePosition() const { return m_currentSamplePosition; }

    // Interleaved PCM. The timeline moves on by the block's length even when
    // the block is then dropped, as before the writer starts: the first
    // block appended then starts the movie's sound that much later.
    bool writeAudioData(const void* bytes, int length, const AudioStreamBasicDescription& description);
    // The timeline moves on only when the sample was appended.
    bool writeRetainedAudioSample(MediaSampleBuffer&& sample);


private:
    struct Block {
        const uint8_t* bytes;
        uint32_t length;
    };

    AVFoundationAudioTrack(std::shared_ptr<AssetWriter> writer, const AudioOutputSettings& settings);
    bool appendPcm(Block block, const AudioStreamBasicDescription& description, int64_t position);
    bool append(Block block, const AudioStreamBasicDescription& description);
    Block inLayout(Block block, const AudioStreamBasicDescription& description,
                   const AudioStreamBasicDescription& layout);
    bool isTrackFormat(const AudioStreamBasicDescription& description) const;
    void makeEncoder(const AudioStreamBasicDescription& input);
    bool encodeAac(Block block);
    bool writePcm(Block block);
    int64_t framesAtTrackRate(uint32_t length, const AudioStreamBasicDescription& description);
    void advanceTo(int64_t position);
    int32_t timeScale() const { return int32_t(m_settings.sampleRate); }

    AudioOutputSettings m_settings;
    int64_t m_currentSamplePosition = 0;
    // Frames of the track's rate not yet counted, of blocks at another rate.
    double m_positionFraction = 0;
    MediaTime m_currentTime;
    std::shared_ptr<AssetWriter> m_assetWriter;
    std::unique_ptr<media::AacEncoder> m_encoder;
    AudioStreamBasicDescription m_encoderInput;
    bool m_encoderUsed = false;
    std::unique_ptr<media::SampleRateConverter> m_converter;
    AudioStreamBasicDescription m_converterInput;
    AudioStreamBasicDescription m_converterOutput;
    // Packets follow each other from the position of the first block
    // appended.
    int64_t m_firstPosition = -1;
    int64_t m_framesAppended = 0;
    bool m_lastAppendSucceeded = true;
};
