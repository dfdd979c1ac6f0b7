#pragma once

#include <string>
#include <vector>

namespace media {

// The codecs of a movie's video streams (cover pictures left out), read from
// the container alone, so a codec no decoder here knows is still named.
class VideoCodecProbe {
public:
    struct Stream {
        // Four characters as the container stores them, e.g. "avc1".
        std::string fourCharacterCode;
        // What a person reads: "H.264", "Animation", else FFmpeg's long name.
        std::string displayName;
    };

    // An unreadable file has no streams.
    static std::vector<Stream> videoStreams(const std::string& path);
};

} // namespace media
