#pragma once

#include "BoxWriter.h"
#include "Mp4Track.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MovieSettings {
    bool longTimes = false;          // version-1 (64-bit) headers
    bool longChunkOffsets = false;   // "co64" instead of "stco"
    bool computesBitrates = true;    // bit rates in each "esds"
    uint8_t audioProfileLevel = 0xFF;
    uint64_t creationTime = 0;       // seconds since 1904-01-01
};

// The boxes of the file: the header written when the file is created and the
// movie box written when it is closed, derived from the tracks' sample tables.
class MovieBoxes {
public:
    static constexpr uint32_t movieTimeScale = 1000;
    // Where the media data box's header lies and where the media data starts.
    static constexpr uint64_t mediaDataHeaderOffset = 32;
    static constexpr uint64_t mediaDataStart = 48;

    static std::vector<uint8_t> fileHeader();
    static std::vector<uint8_t> mediaDataHeader(uint64_t mediaDataSize);

    MovieBoxes(const MovieSettings& settings, const std::vector<std::unique_ptr<Mp4Track>>& tracks);

    void moov(BoxWriter& out) const;
    void trak(BoxWriter& out, const Mp4Track& track) const;

private:
    bool needsLongTime(uint64_t duration) const;
    uint64_t movieDuration(const Mp4Track& track) const;

    void mvhd(BoxWriter& out) const;
    void iods(BoxWriter& out) const;
    void tkhd(BoxWriter& out, const Mp4Track& track) const;
    void edts(BoxWriter& out, const Mp4Track& track) const;
    void udta(BoxWriter& out, const Mp4Track& track) const;
    void mdia(BoxWriter& out, const Mp4Track& track) const;
    void mdhd(BoxWriter& out, const Mp4Track& track) const;
    void hdlr(BoxWriter& out, const Mp4Track& track) const;
    void minf(BoxWriter& out, const Mp4Track& track) const;
    void vmhd(BoxWriter& out) const;
    void smhd(BoxWriter& out) const;
    void dinf(BoxWriter& out) const;
    void stbl(BoxWriter& out, const Mp4Track& track) const;
    void stsd(BoxWriter& out, const Mp4Track& track) const;
    void visualSampleEntry(BoxWriter& out, const char* type, const TrackFormat& format) const;
    void avcC(BoxWriter& out, const TrackFormat& format) const;
    void mp4a(BoxWriter& out, const Mp4Track& track) const;
    void esds(BoxWriter& out, const Mp4Track& track) const;
    void stts(BoxWriter& out, const Mp4Track& track) const;
    void ctts(BoxWriter& out, const Mp4Track& track) const;
    void stss(BoxWriter& out, const Mp4Track& track) const;
    void stsc(BoxWriter& out, const Mp4Track& track) const;
    void stsz(BoxWriter& out, const Mp4Track& track) const;
    void chunkOffsets(BoxWriter& out, const Mp4Track& track) const;

    const MovieSettings& settings;
    const std::vector<std::unique_ptr<Mp4Track>>& tracks;
};
