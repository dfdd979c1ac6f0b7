#include "MovieBoxes.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint32_t unityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
constexpr uint16_t undeterminedLanguage = 0x55C4;  // "und", packed ISO 639-2/T
constexpr uint32_t trackEnabledInMovie = 0x000003;
constexpr uint32_t selfContainedData = 0x000001;

// Descriptor tags of the object descriptor framework.
constexpr uint8_t esDescriptorTag = 0x03;
constexpr uint8_t decoderConfigDescriptorTag = 0x04;
constexpr uint8_t decoderSpecificInfoTag = 0x05;
constexpr uint8_t slConfigDescriptorTag = 0x06;
constexpr uint8_t esIdIncDescriptorTag = 0x0E;
constexpr uint8_t initialObjectDescriptorTag = 0x10;

// Expandable size of a descriptor: 7 bits a byte, high bit set on all but
// the last.
void descriptorHeader(BoxWriter& out, uint8_t tag, uint32_t size)
{
    out.u8(tag);
    int groups = 1;
    while (groups < 4 && (size >> (7 * groups)) != 0)
        ++groups;
    for (int group = groups - 1; group >= 0; --group)
        out.u8(uint8_t(((size >> (7 * group)) & 0x7F) | (group > 0 ? 0x80 : 0)));
}

uint32_t descriptorLength(uint32_t payloadSize)
{
    uint32_t sizeBytes = 1;
    while (sizeBytes < 4 && (payloadSize >> (7 * sizeBytes)) != 0)
        ++sizeBytes;
    return 1 + sizeBytes + payloadSize;
}

// Entry count, then (sample count, value) for each run of samples that share
// the field's value.
void sampleRuns(BoxWriter& out, const Mp4Track& track, uint32_t Mp4Sample::*field)
{
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const Mp4Sample& sample : track.samples()) {
        if (!runs.empty() && runs.back().second == sample.*field)
            ++runs.back().first;
        else
            runs.emplace_back(1, sample.*field);
    }
    out.u32(uint32_t(runs.size()));
    for (const auto& [count, value] : runs) {
        out.u32(count);
        out.u32(value);
    }
}

uint64_t inMovieTime(uint64_t duration, uint32_t timeScale)
{
    const uint64_t scale = MovieBoxes::movieTimeScale;
    return duration / timeScale * scale + duration % timeScale * scale / timeScale;
}

}  // namespace

// File type box, then a free box and a media data box that runs to the end
// of the file until it is closed (ISO/IEC 14496-12 4.3, 8.1.1, 8.1.2).
std::vector<uint8_t> MovieBoxes::fileHeader()
{
    BoxWriter out;
    out.beginBox("ftyp");
    out.fourcc("isom");
    out.u32(0x200);
    for (const char* brand : {"isom", "iso2", "avc1", "mp41"})
        out.fourcc(brand);
    out.endBox();
    out.beginBox("free");
    out.endBox();
    out.u32(0);  // size 0: the box extends to the end of the file
    out.fourcc("mdat");
    return out.data();
}

// The closed media data box, in its 64-bit size form (ISO/IEC 14496-12 8.1.1).
std::vector<uint8_t> MovieBoxes::mediaDataHeader(uint64_t mediaDataSize)
{
    BoxWriter out;
    out.u32(1);
    out.fourcc("mdat");
    out.u64(mediaDataSize + (mediaDataStart - mediaDataHeaderOffset));
    return out.data();
}

MovieBoxes::MovieBoxes(const MovieSettings& settings, const std::vector<std::unique_ptr<Mp4Track>>& tracks)
    : settings(settings), tracks(tracks)
{
}

bool MovieBoxes::needsLongTime(uint64_t duration) const
{
    return settings.longTimes || duration > std::numeric_limits<uint32_t>::max() ||
           settings.creationTime > std::numeric_limits<uint32_t>::max();
}

uint64_t MovieBoxes::movieDuration(const Mp4Track& track) const
{
    return inMovieTime(track.duration(), track.timeScale());
}

// Movie box (ISO/IEC 14496-12 8.2.1).
void MovieBoxes::moov(BoxWriter& out) const
{
    out.beginBox("moov");
    mvhd(out);
    iods(out);
    for (const auto& track : tracks)
        trak(out, *track);
    out.endBox();
}

// Movie header box (ISO/IEC 14496-12 8.2.2).
void MovieBoxes::mvhd(BoxWriter& out) const
{
    uint64_t duration = 0;
    for (const auto& track : tracks)
        duration = std::max(duration, movieDuration(*track));
    const bool longTime = needsLongTime(duration);
    out.beginFullBox("mvhd", longTime ? 1 : 0, 0);
    if (longTime) {
        out.u64(settings.creationTime);
        out.u64(settings.creationTime);
        out.u32(movieTimeScale);
        out.u64(duration);
    } else {
        out.u32(uint32_t(settings.creationTime));
        out.u32(uint32_t(settings.creationTime));
        out.u32(movieTimeScale);
        out.u32(uint32_t(duration));
    }
    out.u32(0x00010000);  // rate 1.0
    out.u16(0x0100);      // volume 1.0
    out.zeros(10);
    for (uint32_t value : unityMatrix)
        out.u32(value);
    out.zeros(24);
    out.u32(uint32_t(tracks.size() + 1));  // next track id
    out.endBox();
}

// Object descriptor box with the initial object descriptor and its profile
// levels (ISO/IEC 14496-14 5.5; descriptor layout from ISO/IEC 14496-1).
void MovieBoxes::iods(BoxWriter& out) const
{
    const uint32_t esIdIncSize = descriptorLength(4);
    out.beginFullBox("iods", 0, 0);
    descriptorHeader(out, initialObjectDescriptorTag, 7 + esIdIncSize * uint32_t(tracks.size()));
    out.u16((1 << 6) | 0x0F);  // object descriptor id 1, no URL, no inline profiles, reserved bits set
    out.u8(0xFF);              // OD profile level: no capability required
    out.u8(0xFF);              // scene
    out.u8(settings.audioProfileLevel);
    out.u8(0xFF);              // visual
    out.u8(0xFF);              // graphics
    for (const auto& track : tracks) {
        descriptorHeader(out, esIdIncDescriptorTag, 4);
        out.u32(track->id());
    }
    out.endBox();
}

// Track box (ISO/IEC 14496-12 8.3.1).
void MovieBoxes::trak(BoxWriter& out, const Mp4Track& track) const
{
    out.beginBox("trak");
    tkhd(out, track);
    edts(out, track);
    mdia(out, track);
    udta(out, track);
    out.endBox();
}

// Track header box (ISO/IEC 14496-12 8.3.2).
void MovieBoxes::tkhd(BoxWriter& out, const Mp4Track& track) const
{
    const uint64_t duration = movieDuration(track);
    const bool longTime = needsLongTime(duration);
    out.beginFullBox("tkhd", longTime ? 1 : 0, trackEnabledInMovie);
    if (longTime) {
        out.u64(settings.creationTime);
        out.u64(settings.creationTime);
        out.u32(track.id());
        out.u32(0);
        out.u64(duration);
    } else {
        out.u32(uint32_t(settings.creationTime));
        out.u32(uint32_t(settings.creationTime));
        out.u32(track.id());
        out.u32(0);
        out.u32(uint32_t(duration));
    }
    out.zeros(8);
    out.u16(0);  // layer
    out.u16(0);  // alternate group
    out.u16(track.kind() == TrackKind::Audio ? 0x0100 : 0);
    out.u16(0);
    for (uint32_t value : unityMatrix)
        out.u32(value);
    out.u32(uint32_t(track.format().width) << 16);
    out.u32(uint32_t(track.format().height) << 16);
    out.endBox();
}

// Edit box with one edit list entry that starts the presentation at the
// first composition time, written only when composition offsets put that
// time after 0 (ISO/IEC 14496-12 8.6.5, 8.6.6).
void MovieBoxes::edts(BoxWriter& out, const Mp4Track& track) const
{
    const uint64_t mediaTime = track.hasRenderingOffsets() ? track.firstCompositionTime() : 0;
    if (mediaTime == 0)
        return;
    const uint64_t duration = movieDuration(track);
    const bool longTime = needsLongTime(std::max(duration, mediaTime));
    out.beginBox("edts");
    out.beginFullBox("elst", longTime ? 1 : 0, 0);
    out.u32(1);
    if (longTime) {
        out.u64(duration);
        out.u64(mediaTime);
    } else {
        out.u32(uint32_t(duration));
        out.u32(uint32_t(mediaTime));
    }
    out.u16(1);  // media rate 1.0
    out.u16(0);
    out.endBox();
    out.endBox();
}

// User data box holding the track's name as a "name" entry, raw text
// (ISO/IEC 14496-12 8.10.1).
void MovieBoxes::udta(BoxWriter& out, const Mp4Track& track) const
{
    if (track.name().empty())
        return;
    out.beginBox("udta");
    out.beginBox("name");
    out.bytes(reinterpret_cast<const uint8_t*>(track.name().data()), track.name().size());
    out.endBox();
    out.endBox();
}

// Media box (ISO/IEC 14496-12 8.4.1).
void MovieBoxes::mdia(BoxWriter& out, const Mp4Track& track) const
{
    out.beginBox("mdia");
    mdhd(out, track);
    hdlr(out, track);
    minf(out, track);
    out.endBox();
}

// Media header box (ISO/IEC 14496-12 8.4.2).
void MovieBoxes::mdhd(BoxWriter& out, const Mp4Track& track) const
{
    const bool longTime = needsLongTime(track.duration());
    out.beginFullBox("mdhd", longTime ? 1 : 0, 0);
    if (longTime) {
        out.u64(settings.creationTime);
        out.u64(settings.creationTime);
        out.u32(track.timeScale());
        out.u64(track.duration());
    } else {
        out.u32(uint32_t(settings.creationTime));
        out.u32(uint32_t(settings.creationTime));
        out.u32(track.timeScale());
        out.u32(uint32_t(track.duration()));
    }
    out.u16(undeterminedLanguage);
    out.u16(0);
    out.endBox();
}

// Handler reference box (ISO/IEC 14496-12 8.4.3).
void MovieBoxes::hdlr(BoxWriter& out, const Mp4Track& track) const
{
    static constexpr char videoName[] = "VideoHandler";
    static constexpr char soundName[] = "SoundHandler";
    const bool sound = track.kind() == TrackKind::Audio;
    out.beginFullBox("hdlr", 0, 0);
    out.u32(0);
    out.fourcc(track.handlerType());
    out.zeros(12);
    if (sound)
        out.bytes(reinterpret_cast<const uint8_t*>(soundName), sizeof(soundName));
    else
        out.bytes(reinterpret_cast<const uint8_t*>(videoName), sizeof(videoName));
    out.endBox();
}

// Media information box (ISO/IEC 14496-12 8.4.4).
void MovieBoxes::minf(BoxWriter& out, const Mp4Track& track) const
{
    out.beginBox("minf");
    if (track.kind() == TrackKind::Audio)
        smhd(out);
    else
        vmhd(out);
    dinf(out);
    stbl(out, track);
    out.endBox();
}

// Video media header box (ISO/IEC 14496-12 12.1.2).
void MovieBoxes::vmhd(BoxWriter& out) const
{
    out.beginFullBox("vmhd", 0, 1);
    out.zeros(8);  // graphics mode copy, no colour
    out.endBox();
}

// Sound media header box (ISO/IEC 14496-12 12.2.2).
void MovieBoxes::smhd(BoxWriter& out) const
{
    out.beginFullBox("smhd", 0, 0);
    out.zeros(4);  // balance centred
    out.endBox();
}

// Data information box with one self-contained data reference
// (ISO/IEC 14496-12 8.7.1, 8.7.2).
void MovieBoxes::dinf(BoxWriter& out) const
{
    out.beginBox("dinf");
    out.beginFullBox("dref", 0, 0);
    out.u32(1);
    out.beginFullBox("url ", 0, selfContainedData);
    out.endBox();
    out.endBox();
    out.endBox();
}

// Sample table box (ISO/IEC 14496-12 8.5.1).
void MovieBoxes::stbl(BoxWriter& out, const Mp4Track& track) const
{
    out.beginBox("stbl");
    stsd(out, track);
    stts(out, track);
    ctts(out, track);
    stss(out, track);
    stsc(out, track);
    stsz(out, track);
    chunkOffsets(out, track);
    out.endBox();
}

// Sample description box with the track's one entry (ISO/IEC 14496-12 8.5.2).
void MovieBoxes::stsd(BoxWriter& out, const Mp4Track& track) const
{
    out.beginFullBox("stsd", 0, 0);
    out.u32(1);
    switch (track.kind()) {
    case TrackKind::H264Video:
        visualSampleEntry(out, "avc1", track.format());
        avcC(out, track.format());
        out.endBox();
        break;
    case TrackKind::QVX2Video:
    case TrackKind::PNGVideo:
        visualSampleEntry(out, track.sampleEntryType(), track.format());
        esds(out, track);
        out.endBox();
        break;
    case TrackKind::Audio:
        mp4a(out, track);
        break;
    }
    out.endBox();
}

// Opens a visual sample entry and writes its fields; the caller adds the
// children and closes it (ISO/IEC 14496-12 12.1.3).
void MovieBoxes::visualSampleEntry(BoxWriter& out, const char* type, const TrackFormat& format) const
{
    out.beginBox(type);
    out.zeros(6);
    out.u16(1);  // data reference index
    out.zeros(16);
    out.u16(format.width);
    out.u16(format.height);
    out.u32(0x00480000);  // 72 dpi
    out.u32(0x00480000);
    out.u32(0);
    out.u16(1);  // frames per sample
    out.zeros(32);  // empty compressor name
    out.u16(0x0018);
    out.u16(0xFFFF);
}

// AVC configuration box with the decoder configuration record
// (ISO/IEC 14496-15 5.3.3).
void MovieBoxes::avcC(BoxWriter& out, const TrackFormat& format) const
{
    out.beginBox("avcC");
    out.u8(1);
    out.u8(format.profileIndication);
    out.u8(format.profileCompatibility);
    out.u8(format.levelIndication);
    out.u8(0xFC | (format.lengthSizeMinusOne & 0x03));
    out.u8(uint8_t(0xE0 | format.sequenceParameterSets.size()));
    for (const auto& set : format.sequenceParameterSets) {
        out.u16(uint16_t(set.size()));
        out.bytes(set.data(), set.size());
    }
    out.u8(uint8_t(format.pictureParameterSets.size()));
    for (const auto& set : format.pictureParameterSets) {
        out.u16(uint16_t(set.size()));
        out.bytes(set.data(), set.size());
    }
    out.endBox();
}

// MPEG-4 audio sample entry (ISO/IEC 14496-12 12.2.3, ISO/IEC 14496-14 5.6).
void MovieBoxes::mp4a(BoxWriter& out, const Mp4Track& track) const
{
    const TrackFormat& format = track.format();
    out.beginBox("mp4a");
    out.zeros(6);
    out.u16(1);  // data reference index
    out.zeros(8);
    out.u16(format.channelCount);
    out.u16(format.sampleSize);
    out.zeros(4);
    out.u32(track.timeScale() <= 0xFFFF ? track.timeScale() << 16 : 0);
    esds(out, track);
    out.endBox();
}

// Elementary stream descriptor box: ES descriptor with the decoder
// configuration, its decoder-specific information and the predefined SL
// configuration (ISO/IEC 14496-14 5.6; descriptors from ISO/IEC 14496-1).
void MovieBoxes::esds(BoxWriter& out, const Mp4Track& track) const
{
    const TrackFormat& format = track.format();
    const Mp4Bitrates rates = settings.computesBitrates ? track.bitrates() : Mp4Bitrates{0, 0, 0};
    const uint32_t specificInfoSize = uint32_t(format.decoderSpecificInfo.size());
    const uint32_t configSize = 13 + (specificInfoSize > 0 ? descriptorLength(specificInfoSize) : 0);
    const uint32_t slConfigSize = 1;
    out.beginFullBox("esds", 0, 0);
    descriptorHeader(out, esDescriptorTag, 3 + descriptorLength(configSize) + descriptorLength(slConfigSize));
    out.u16(format.esId);
    out.u8(0);  // no dependence, no URL, no OCR stream, priority 0
    descriptorHeader(out, decoderConfigDescriptorTag, configSize);
    out.u8(format.objectTypeIndication);
    out.u8(uint8_t(format.streamType << 2 | 0x01));  // not upstream, reserved bit set
    out.u24(std::min<uint32_t>(rates.bufferSize, 0xFFFFFF));
    out.u32(rates.maxBitrate);
    out.u32(rates.avgBitrate);
    if (specificInfoSize > 0) {
        descriptorHeader(out, decoderSpecificInfoTag, specificInfoSize);
        out.bytes(format.decoderSpecificInfo.data(), specificInfoSize);
    }
    descriptorHeader(out, slConfigDescriptorTag, slConfigSize);
    out.u8(0x02);  // predefined for MP4 files
    out.endBox();
}

// Decoding time to sample box, runs of equal durations (ISO/IEC 14496-12 8.6.1.2).
void MovieBoxes::stts(BoxWriter& out, const Mp4Track& track) const
{
    out.beginFullBox("stts", 0, 0);
    sampleRuns(out, track, &Mp4Sample::duration);
    out.endBox();
}

// Composition time to sample box, only when some sample has a rendering
// offset (ISO/IEC 14496-12 8.6.1.3).
void MovieBoxes::ctts(BoxWriter& out, const Mp4Track& track) const
{
    if (!track.hasRenderingOffsets())
        return;
    out.beginFullBox("ctts", 0, 0);
    sampleRuns(out, track, &Mp4Sample::renderingOffset);
    out.endBox();
}

// Sync sample box, left out when every sample is a sync sample
// (ISO/IEC 14496-12 8.6.2).
void MovieBoxes::stss(BoxWriter& out, const Mp4Track& track) const
{
    if (track.allSamplesSync())
        return;
    std::vector<uint32_t> syncSamples;
    const auto& samples = track.samples();
    for (size_t index = 0; index < samples.size(); ++index)
        if (samples[index].sync)
            syncSamples.push_back(uint32_t(index + 1));
    out.beginFullBox("stss", 0, 0);
    out.u32(uint32_t(syncSamples.size()));
    for (uint32_t sampleNumber : syncSamples)
        out.u32(sampleNumber);
    out.endBox();
}

// Sample to chunk box, one entry where the samples per chunk change
// (ISO/IEC 14496-12 8.7.4).
void MovieBoxes::stsc(BoxWriter& out, const Mp4Track& track) const
{
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // first chunk, samples per chunk
    const auto& chunks = track.chunks();
    for (size_t index = 0; index < chunks.size(); ++index)
        if (entries.empty() || entries.back().second != chunks[index].sampleCount)
            entries.emplace_back(uint32_t(index + 1), chunks[index].sampleCount);
    out.beginFullBox("stsc", 0, 0);
    out.u32(uint32_t(entries.size()));
    for (const auto& [firstChunk, samplesPerChunk] : entries) {
        out.u32(firstChunk);
        out.u32(samplesPerChunk);
        out.u32(1);  // sample description index
    }
    out.endBox();
}

// Sample size box, with one size when all samples share it (ISO/IEC 14496-12 8.7.3).
void MovieBoxes::stsz(BoxWriter& out, const Mp4Track& track) const
{
    const auto& samples = track.samples();
    const bool uniform = !samples.empty() && std::all_of(samples.begin(), samples.end(), [&](const Mp4Sample& s) {
        return s.size == samples.front().size;
    });
    out.beginFullBox("stsz", 0, 0);
    out.u32(uniform ? samples.front().size : 0);
    out.u32(uint32_t(samples.size()));
    if (!uniform)
        for (const Mp4Sample& sample : samples)
            out.u32(sample.size);
    out.endBox();
}

// Chunk offset box: "co64" for 64-bit files or when an offset needs it,
// "stco" otherwise (ISO/IEC 14496-12 8.7.5).
void MovieBoxes::chunkOffsets(BoxWriter& out, const Mp4Track& track) const
{
    const auto& chunks = track.chunks();
    const bool longOffsets = settings.longChunkOffsets ||
                             (!chunks.empty() && chunks.back().fileOffset > std::numeric_limits<uint32_t>::max());
    out.beginFullBox(longOffsets ? "co64" : "stco", 0, 0);
    out.u32(uint32_t(chunks.size()));
    for (const Mp4Chunk& chunk : chunks) {
        if (longOffsets)
            out.u64(chunk.fileOffset);
        else
            out.u32(uint32_t(chunk.fileOffset));
    }
    out.endBox();
}
