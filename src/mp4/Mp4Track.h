#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PNGVideo: a track of PNG images, whose "png " sample entry has the layout
// of the QVX2 one (a visual entry with an "esds").
enum class TrackKind { H264Video, Audio, QVX2Video, PNGVideo };

// What the sample description of a track says; which fields count depends
// on the kind.
struct TrackFormat {
    uint16_t width = 0;
    uint16_t height = 0;
    // "avcC"
    uint8_t profileIndication = 0;
    uint8_t profileCompatibility = 0;
    uint8_t levelIndication = 0;
    uint8_t lengthSizeMinusOne = 3;
    std::vector<std::vector<uint8_t>> sequenceParameterSets;
    std::vector<std::vector<uint8_t>> pictureParameterSets;
    // "esds"
    uint16_t esId = 0;
    uint8_t objectTypeIndication = 0;
    uint8_t streamType = 0;
    std::vector<uint8_t> decoderSpecificInfo;
    // audio sample entry
    uint16_t channelCount = 2;
    uint16_t sampleSize = 16;
};

struct Mp4Sample {
    uint64_t fileOffset;  // 0 until its chunk is in the file
    uint64_t time;
    uint32_t size;
    uint32_t duration;
    uint32_t renderingOffset;
    bool sync;
};

struct Mp4Chunk {
    uint64_t fileOffset;
    uint32_t firstSample;  // index into the sample table
    uint32_t sampleCount;
};

struct Mp4Bitrates {
    uint32_t bufferSize;
    uint32_t maxBitrate;
    uint32_t avgBitrate;
};

// One track: its format, its sample table and the chunk it is gathering.
// The chunk is due for the file once it spans a second of track time.
class Mp4Track {
public:
    Mp4Track(uint32_t id, TrackKind kind, uint32_t timeScale, uint32_t defaultSampleDuration);

    uint32_t id() const { return trackId; }
    TrackKind kind() const { return trackKind; }
    uint32_t timeScale() const { return scale; }
    uint32_t defaultSampleDuration() const { return fixedDuration; }
    const char* sampleEntryType() const;
    const char* handlerType() const;

    TrackFormat& format() { return trackFormat; }
    const TrackFormat& format() const { return trackFormat; }
    const std::string& name() const { return trackName; }
    void setName(std::string name) { trackName = std::move(name); }

    void appendSample(const uint8_t* bytes, uint32_t size, uint32_t duration, uint32_t renderingOffset,
                      bool sync);
    void dropLastSample();
    void reserveSamples(uint32_t count) { sampleTable.reserve(count); }
    bool chunkIsDue() const;
    bool hasPendingChunk() const { return pendingSamples() > 0; }
    const std::vector<uint8_t>& pendingChunk() const { return pendingBytes; }
    void markChunkWritten(uint64_t fileOffset);

    const std::vector<Mp4Sample>& samples() const { return sampleTable; }
    const std::vector<Mp4Chunk>& chunks() const { return chunkTable; }
    const Mp4Sample& sample(uint32_t sampleId) const;
    uint32_t sampleIdAtTime(uint64_t when, bool wantSync) const;
    uint64_t duration() const { return totalDuration; }
    bool hasRenderingOffsets() const;
    uint64_t firstCompositionTime() const;
    bool allSamplesSync() const;
    Mp4Bitrates bitrates() const;

private:
    uint32_t pendingSamples() const;

    uint32_t trackId;
    TrackKind trackKind;
    uint32_t scale;
    uint32_t fixedDuration;
    TrackFormat trackFormat;
    std::string trackName;
    std::vector<Mp4Sample> sampleTable;
    std::vector<Mp4Chunk> chunkTable;
    std::vector<uint8_t> pendingBytes;
    uint64_t pendingDuration = 0;
    uint64_t totalDuration = 0;
};
