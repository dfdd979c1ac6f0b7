#pragma once

#include "MediaSampleBuffer.h"
#include "MediaTime.h"
#include "AVFoundationTrack.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <memory>
#include <span>

class AssetWriter;

// Video track fed with H.264 samples that are already compressed (NAL units
// behind 4-byte big-endian lengths); it writes them unchanged. The stream's
// parameter sets come from the first sample that holds them, or from a
// sample buffer's own.
class QVXWRITER_EXPORT AVFoundationPassthroughVideoTrack : public AVFoundationTrack {
public:
    static constexpr uint32_t kCodecH264 = 0x61766331; // 'avc1'

    static std::unique_ptr<AVFoundationPassthroughVideoTrack> create(std::shared_ptr<AssetWriter> writer,
                                                                     double width, double height);
    ~AVFoundationPassthroughVideoTrack() override;

    // The time of the last sample handed on.
    MediaTime duration() const { return m_currentTime; }

    // The sample lasts 1/30 s. The bytes are copied before the call returns.
    bool writeSampleData(const void* bytes, int size, bool isKeyFrame, uint32_t codecType,
                         MediaTime presentationTime);
    // Re-times the sample: the first sample given here is time zero, and
    // pauseTime seconds of pauses are taken out.
    bool appendSample(const MediaSampleBuffer& sample, double pauseTime);


private:
    AVFoundationPassthroughVideoTrack(std::shared_ptr<AssetWriter> writer, int width, int height);
    struct ParameterSets {
        std::span<const uint8_t> sps;
        std::span<const uint8_t> pps;
    };
    void takeParameterSets(std::span<const uint8_t> sample, std::span<const uint8_t> sps,
                           std::span<const uint8_t> pps);
    bool append(std::span<const uint8_t> bytes, MediaTime presentationTime, MediaTime duration, bool isSync,
                const ParameterSets& parameterSets);

    int m_width;
    int m_height;
    MediaTime m_currentTime;
    MediaTime m_firstSampleTime;
    std::shared_ptr<AssetWriter> m_assetWriter;
};
