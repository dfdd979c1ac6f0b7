/*
 * Reads and changes a track's values by dotted property name. Names under the sample description
 * are looked up in a table that gives, for each field, the track kinds it applies to, how to get
 * and set it, and its largest value. Reading also answers a few names from the track itself, such
 * as counts and duration; writing goes through the table alone, so those cannot be changed here.
 */
#include "TrackProperties.h"

#include <stdexcept>
#include <string>

namespace {

constexpr std::string_view sampleEntryPrefix = "mdia.minf.stbl.stsd.";

struct EntryField {
    std::string_view name;
    bool (*fitsTrack)(TrackKind);
    uint64_t (*get)(const TrackFormat&);
    void (*set)(TrackFormat&, uint64_t);
    // The setters narrow with a plain cast, so this must not exceed what the target field can
    // hold.
    uint64_t largest;
};

bool isAudio(TrackKind kind) { return kind == TrackKind::Audio; }
bool isVideo(TrackKind kind) { return kind != TrackKind::Audio; }
// PNG tracks count here too; only H.264 describes its decoder in another box.
bool hasEsds(TrackKind kind) { return kind != TrackKind::H264Video; }

// A new property needs only a row here. The stream type stops at 0x3F because it takes six bits in
// the descriptor.
const EntryField entryFields[] = {
    {"channels", isAudio, [](const TrackFormat& f) -> uint64_t { return f.channelCount; },
     [](TrackFormat& f, uint64_t v) { f.channelCount = uint16_t(v); }, 0xFFFF},
    {"sampleSize", isAudio, [](const TrackFormat& f) -> uint64_t { return f.sampleSize; },
     [](TrackFormat& f, uint64_t v) { f.sampleSize = uint16_t(v); }, 0xFFFF},
    {"width", isVideo, [](const TrackFormat& f) -> uint64_t { return f.width; },
     [](TrackFormat& f, uint64_t v) { f.width = uint16_t(v); }, 0xFFFF},
    {"height", isVideo, [](const TrackFormat& f) -> uint64_t { return f.height; },
     [](TrackFormat& f, uint64_t v) { f.height = uint16_t(v); }, 0xFFFF},
    {"esds.ESID", hasEsds, [](const TrackFormat& f) -> uint64_t { return f.esId; },
     [](TrackFormat& f, uint64_t v) { f.esId = uint16_t(v); }, 0xFFFF},
    {"esds.decConfigDescr.objectTypeId", hasEsds,
     [](const TrackFormat& f) -> uint64_t { return f.objectTypeIndication; },
     [](TrackFormat& f, uint64_t v) { f.objectTypeIndication = uint8_t(v); }, 0xFF},
    {"esds.decConfigDescr.streamType", hasEsds, [](const TrackFormat& f) -> uint64_t { return f.streamType; },
     [](TrackFormat& f, uint64_t v) { f.streamType = uint8_t(v); }, 0x3F},
};

[[noreturn]] void unknownProperty(const Mp4Track& track, std::string_view name)
{
    throw std::runtime_error("track " + std::to_string(track.id()) + " has no property \"" + std::string(name) +
                                "\"");
}

// "mdia.minf.stbl.stsd.<entry>.<field>" with <entry> the track's sample-entry
// type or "*[0]" (its first and only entry).
const EntryField& entryField(const Mp4Track& track, std::string_view name)
{
    if (!name.starts_with(sampleEntryPrefix))
        unknownProperty(track, name);
    std::string_view rest = name.substr(sampleEntryPrefix.size());
    for (std::string_view entry : {std::string_view("*[0]"), std::string_view(track.sampleEntryType())}) {
        // The type must be followed by a dot. The second substr yields an empty view when the name
        // ends right after the type, so that case is rejected too.
        if (!rest.starts_with(entry) || rest.substr(entry.size()).substr(0, 1) != ".")
            continue;
        // For "mdia.minf.stbl.stsd.mp4a.channels" on an audio track, the field is "channels".
        const std::string_view field = rest.substr(entry.size() + 1);
        for (const EntryField& candidate : entryFields)
            if (candidate.name == field && candidate.fitsTrack(track.kind()))
                return candidate;
    }
    // Also reached for a known field on the wrong kind of track, such as "width" on audio.
    unknownProperty(track, name);
}

}  // namespace

uint64_t TrackProperties::read(const Mp4Track& track, bool longChunkOffsets, std::string_view name)
{
    // Only the name of the offset box in use is answered; the other falls through to entryField()
    // and throws. The count leaves out a chunk still being gathered, while the sample count below
    // includes its samples.
    if (name == (longChunkOffsets ? "mdia.minf.stbl.co64.entryCount" : "mdia.minf.stbl.stco.entryCount"))
        return track.chunks().size();
    if (name == "mdia.minf.stbl.stsz.sampleCount")
        return track.samples().size();
    if (name == "mdia.mdhd.timeScale")
        return track.timeScale();
    if (name == "mdia.mdhd.duration")
        return track.duration();
    return entryField(track, name).get(track.format());
}

void TrackProperties::write(Mp4Track& track, std::string_view name, int64_t value)
{
    const EntryField& field = entryField(track, name);
    // Without this check a width of 70000 would be stored as 4464. A refused value leaves the
    // track unchanged.
    if (value < 0 || uint64_t(value) > field.largest)
        throw std::runtime_error("value " + std::to_string(value) + " does not fit \"" + std::string(name) + "\"");
    field.set(track.format(), uint64_t(value));
}
