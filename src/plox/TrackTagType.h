#pragma once

#include <cstdint>

namespace PLOX {

// The role of a track, stored as its MP4 track name in decimal ("100", ...).
enum TrackTagType : std::uint32_t {
    TrackTagScreen = 100,
    TrackTagCamera = 101,
    // System audio, or the mix-down of microphone and system audio.
    TrackTagSystemAudio = 102,
    // Only when the microphone is not mixed into the system-audio track.
    TrackTagMicrophone = 103,
};

} // namespace PLOX
