#pragma once

#include "PLOXHeader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ploxtool {

class Mp4Box;

// What a PLOX file holds, read from its MP4 index and its creator atom.
class RecordingInspector {
public:
    struct Track {
        std::uint32_t trackId = 0;
        // The track's name, which PLOX files use for its role ("100", ...).
        std::string name;
        std::string sampleEntry;
        std::uint64_t sampleCount = 0;
        std::uint32_t timeScale = 0;
        std::uint64_t duration = 0;

        double seconds() const { return timeScale ? static_cast<double>(duration) / timeScale : 0.0; }
    };

    struct Summary {
        std::vector<Track> tracks;
        std::optional<PLOX::PLOXHeader> creator;
    };

    // Throws std::runtime_error when the file cannot be read or has no movie
    // index (a recording that never closed).
    static Summary inspect(const std::string& path);

private:
    static Track readTrack(const Mp4Box& trak);
};

} // namespace ploxtool
