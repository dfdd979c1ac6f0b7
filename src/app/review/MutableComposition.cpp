/*
 * Keeps four tracks in an array, reached by casting a track ID to an index, and lets each grow
 * only by appending a range at or after its end.
 */
#include "MutableComposition.h"

#include <algorithm>

MutableComposition::MutableComposition()
{
    m_tracks[0] = { CompositionTrackID::ScreenVideo, true, {} };
    m_tracks[1] = { CompositionTrackID::ScreenAudio, false, {} };
    m_tracks[2] = { CompositionTrackID::CameraVideo, true, {} };
    m_tracks[3] = { CompositionTrackID::CameraAudio, false, {} };
}

const CompositionTrack& MutableComposition::track(CompositionTrackID trackID) const
{
    return m_tracks[size_t(trackID)];
}

MediaTime MutableComposition::duration() const
{
    MediaTime end = 0;
    for (const CompositionTrack& track : m_tracks)
        end = std::max(end, track.end());
    return end;
}

bool MutableComposition::insertTimeRange(CompositionTrackID trackID, const QString& path, int sourceTrack,
                                         MediaTime sourceStart, MediaTime duration, MediaTime at, QString* error)
{
    CompositionTrack& track = m_tracks[size_t(trackID)];
    // Refusing an earlier start keeps the segments in time order without overlap. On a track
    // ending at 4 s, a range at 3 s is refused, while one at 5 s leaves a one-second gap.
    if (duration <= 0 || at < track.end()) {
        *error = QStringLiteral("cannot insert %1 µs of %2 at %3 µs").arg(duration).arg(path).arg(at);
        return false;
    }
    track.segments.append({ path, sourceTrack, sourceStart, duration, at });
    return true;
}
