#pragma once

#include "MovieBoxes.h"
#include "Mp4Track.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One MP4 file being written: the media data grows chunk by chunk as tracks
// fill them, and the movie box is written at close.
class Mp4File {
public:
    static std::unique_ptr<Mp4File> create(const std::string& path, uint32_t flags);
    // Writes through a duplicate of the caller's descriptor, from an emptied file.
    static std::unique_ptr<Mp4File> createOnDescriptor(int descriptor, const std::string& name, uint32_t flags);
    ~Mp4File();
    Mp4File(const Mp4File&) = delete;
    Mp4File& operator=(const Mp4File&) = delete;

    uint32_t addH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                               uint8_t profile, uint8_t compatibility, uint8_t level, uint8_t lengthSizeMinusOne);
    uint32_t addAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t objectTypeIndication);
    uint32_t addQVX2VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height);

    Mp4Track& track(uint32_t trackId);
    bool usesLongChunkOffsets() const;
    void setAudioProfileLevel(uint8_t level) { audioProfileLevel = level; }

    void writeSample(uint32_t trackId, const uint8_t* bytes, uint32_t size, uint64_t duration,
                     uint64_t renderingOffset, bool sync);
    std::vector<uint8_t> trackBoxPayload(uint32_t trackId, std::string_view boxPath);

    void writePendingChunks();
    // Writes what is still held and the movie box; the file is closed either way.
    void close(bool computesBitrates);

private:
    Mp4File(std::string path, int descriptor, uint32_t flags);
    static std::unique_ptr<Mp4File> start(const std::string& path, int descriptor, uint32_t flags);
    Mp4Track& addTrack(TrackKind kind, uint32_t timeScale, uint64_t sampleDuration);
    void writeChunk(Mp4Track& track);
    void writeAt(uint64_t offset, const std::vector<uint8_t>& bytes);
    MovieSettings movieSettings(bool computesBitrates) const;
    void closeDescriptor();

    std::string path;
    int descriptor;
    uint32_t flags;
    uint8_t audioProfileLevel = 0xFF;
    uint64_t creationTime;
    uint64_t dataEnd = MovieBoxes::mediaDataStart;
    std::vector<std::unique_ptr<Mp4Track>> tracks;
};
