/*
 * Keeps a track's sample table and the bytes of the chunk being gathered, and answers questions
 * about timing, sync samples and bit rates from that table. Samples are appended until the chunk
 * is due; the owner then writes the pending bytes and reports their file offset through
 * markChunkWritten(), which places the samples and starts a new chunk. Sample ids count from 1,
 * while chunks refer to samples by index from 0.
 */
#include "Mp4Track.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Room for a typical second of compressed audio or screen video, so that the
// chunk buffer rarely has to move while it fills.
constexpr size_t initialChunkCapacity = 64 * 1024;
}  // namespace

Mp4Track::Mp4Track(uint32_t id, TrackKind kind, uint32_t timeScale, uint32_t defaultSampleDuration)
    : trackId(id), trackKind(kind), scale(timeScale), fixedDuration(defaultSampleDuration)
{
    pendingBytes.reserve(initialChunkCapacity);
}

const char* Mp4Track::sampleEntryType() const
{
    switch (trackKind) {
    case TrackKind::H264Video: return "avc1";
    case TrackKind::Audio: return "mp4a";
    case TrackKind::QVX2Video: return "qvx2";
    case TrackKind::PNGVideo: return "png ";
    }
    return "";
}

const char* Mp4Track::handlerType() const
{
    return trackKind == TrackKind::Audio ? "soun" : "vide";
}

// A sample starts where the previous ones end: durations of 512 each give times 0, 512 and 1024.
// The table is thus sorted by time, which sampleIdAtTime() needs.
void Mp4Track::appendSample(const uint8_t* bytes, uint32_t size, uint32_t duration, uint32_t renderingOffset,
                            bool sync)
{
    sampleTable.push_back({0, totalDuration, size, duration, renderingOffset, sync});
    pendingBytes.insert(pendingBytes.end(), bytes, bytes + size);
    pendingDuration += duration;
    totalDuration += duration;
}

// Valid only while the last sample is still pending, since its bytes are cut from the end of the
// chunk buffer.
void Mp4Track::dropLastSample()
{
    const Mp4Sample last = sampleTable.back();
    sampleTable.pop_back();
    pendingBytes.resize(pendingBytes.size() - last.size);
    pendingDuration -= last.duration;
    totalDuration -= last.duration;
}

// With a time scale of 1000 and samples of 400, the third makes the chunk due at 1200. Samples of
// zero duration never do so by themselves.
bool Mp4Track::chunkIsDue() const
{
    return pendingDuration >= scale;
}

uint32_t Mp4Track::pendingSamples() const
{
    // Chunks cover the table in order without gaps, so the end of the last one is the number of
    // samples written. If it starts at 30 and holds 10, a table of 45 has 5 pending.
    const uint32_t written = chunkTable.empty() ? 0 : chunkTable.back().firstSample + chunkTable.back().sampleCount;
    return uint32_t(sampleTable.size()) - written;
}

void Mp4Track::markChunkWritten(uint64_t fileOffset)
{
    // Must be worked out before the new chunk is added, because pendingSamples() reads the last
    // chunk. For a chunk at 48, samples of 100 and 50 bytes get offsets 48 and 148.
    const uint32_t first = uint32_t(sampleTable.size()) - pendingSamples();
    uint64_t offset = fileOffset;
    for (size_t index = first; index < sampleTable.size(); ++index) {
        sampleTable[index].fileOffset = offset;
        offset += sampleTable[index].size;
    }
    chunkTable.push_back({fileOffset, first, uint32_t(sampleTable.size()) - first});
    pendingBytes.clear();
    pendingDuration = 0;
}

const Mp4Sample& Mp4Track::sample(uint32_t sampleId) const
{
    if (sampleId == 0 || sampleId > sampleTable.size())
        throw std::runtime_error("no sample " + std::to_string(sampleId) + " in track " + std::to_string(trackId));
    return sampleTable[sampleId - 1];
}

uint32_t Mp4Track::sampleIdAtTime(uint64_t when, bool wantSync) const
{
    // Passing this check also means the table is not empty and its first sample, at time 0, is not
    // after the wanted time, so the subtraction below cannot go under 0.
    if (when >= totalDuration)
        throw std::runtime_error("time " + std::to_string(when) + " is past the end of track " +
                                std::to_string(trackId));
    // Finds the first sample starting later than the wanted time; the one before it is the match.
    // With starts 0, 512 and 1024, time 600 gives index 1, id 2.
    auto after = std::upper_bound(sampleTable.begin(), sampleTable.end(), when,
                                  [](uint64_t time, const Mp4Sample& sample) { return time < sample.time; });
    size_t index = size_t(after - sampleTable.begin()) - 1;
    while (wantSync && !sampleTable[index].sync) {
        if (index == 0)
            throw std::runtime_error("no sync sample at or before time " + std::to_string(when));
        --index;
    }
    return uint32_t(index + 1);
}

bool Mp4Track::hasRenderingOffsets() const
{
    return std::any_of(sampleTable.begin(), sampleTable.end(),
                       [](const Mp4Sample& sample) { return sample.renderingOffset != 0; });
}

// Looks at the whole table because a later sample may be shown earlier: times 0 and 512 with
// offsets 1024 and 0 give 512. An empty table gives 0.
uint64_t Mp4Track::firstCompositionTime() const
{
    uint64_t first = UINT64_MAX;
    for (const Mp4Sample& sample : sampleTable)
        first = std::min(first, sample.time + sample.renderingOffset);
    return sampleTable.empty() ? 0 : first;
}

bool Mp4Track::allSamplesSync() const
{
    return std::all_of(sampleTable.begin(), sampleTable.end(), [](const Mp4Sample& sample) { return sample.sync; });
}

// The peak is taken over whole seconds counted from the track's start, not a sliding window, and a
// sample counts entirely in the second where it starts.
Mp4Bitrates Mp4Track::bitrates() const
{
    uint64_t totalBytes = 0;
    uint32_t largestSample = 0;
    uint64_t busiestSecond = 0;
    uint64_t currentSecond = 0;
    uint64_t bytesThisSecond = 0;
    for (const Mp4Sample& sample : sampleTable) {
        totalBytes += sample.size;
        largestSample = std::max(largestSample, sample.size);
        if (sample.time / scale != currentSecond) {
            currentSecond = sample.time / scale;
            bytesThisSecond = 0;
        }
        bytesThisSecond += sample.size;
        busiestSecond = std::max(busiestSecond, bytesThisSecond);
    }
    // Multiplying before dividing keeps the fraction: 5000 bytes over 2000 units at scale 1000
    // give 20000 bits per second. A track without duration gets 0.
    const uint64_t average = totalDuration == 0 ? 0 : totalBytes * 8 * scale / totalDuration;
    return {largestSample, uint32_t(std::min<uint64_t>(busiestSecond * 8, UINT32_MAX)),
            uint32_t(std::min<uint64_t>(average, UINT32_MAX))};
}
