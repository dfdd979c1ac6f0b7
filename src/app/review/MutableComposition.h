#pragma once

#include "CompositionTrack.h"

#include <array>

// Movies joined on one timeline without copying anything: the tracks only
// say which range of which movie plays when.
class MutableComposition {
public:
    MutableComposition();

    const CompositionTrack& track(CompositionTrackID trackID) const;
    const std::array<CompositionTrack, 4>& tracks() const { return m_tracks; }
    // The end of the longest track.
    MediaTime duration() const;
    // False, with the reason, when the range cannot be placed.
    bool insertTimeRange(CompositionTrackID trackID, const QString& path, int sourceTrack, MediaTime sourceStart,
                         MediaTime duration, MediaTime at, QString* error);

private:
    std::array<CompositionTrack, 4> m_tracks;
};
