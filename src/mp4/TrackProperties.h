#pragma once

#include "Mp4Track.h"

#include <cstdint>
#include <string_view>

// The integer track properties callers reach by dotted name (the names are
// listed in mp4.h). Unknown names and names that do not fit the track throw.
class TrackProperties {
public:
    static uint64_t read(const Mp4Track& track, bool longChunkOffsets, std::string_view name);
    static void write(Mp4Track& track, std::string_view name, int64_t value);
};
