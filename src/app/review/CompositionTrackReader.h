#pragma once

#include "CompositionTrack.h"

#include <memory>
#include <optional>

struct AVFrame;

namespace media {
class MovieReader;
}

// Decodes one composition track in timeline order: each segment's movie in
// turn, from the time sought, its frames cut to the segment's range. A movie
// that cannot be read leaves its segment empty.
class CompositionTrackReader {
public:
    struct Frame {
        const AVFrame* frame;
        // On the composition's timeline; time is the frame's own start, which
        // may lie before its segment's start (audio cut at the front).
        MediaTime time;
        MediaTime end;
        const CompositionTrackSegment* segment;
    };

    explicit CompositionTrackReader(CompositionTrack track);
    ~CompositionTrackReader();

    const CompositionTrack& track() const { return m_track; }
    void seek(MediaTime time);
    // None at the end of the track; the frame stays valid until the next call.
    std::optional<Frame> next();

private:
    bool enterSegment(qsizetype index, MediaTime time);

    CompositionTrack m_track;
    std::unique_ptr<media::MovieReader> m_movie;
    QString m_moviePath;
    qsizetype m_segment = 0;
};
