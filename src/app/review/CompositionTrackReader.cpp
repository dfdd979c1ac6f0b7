/*
 * Reads a track's segments one after another as a single run of frames with times on the
 * composition's timeline. Seeking picks the segment and opens its movie; next() then moves on by
 * itself when a segment is used up. Segments whose movies cannot be opened are passed over. While
 * m_segment is a valid index, m_movie is open and placed in that segment.
 */
#include "CompositionTrackReader.h"

#include "MediaError.h"
#include "MovieReader.h"

#include <algorithm>

CompositionTrackReader::CompositionTrackReader(CompositionTrack track)
    : m_track(std::move(track))
{
    seek(0);
}

CompositionTrackReader::~CompositionTrackReader() = default;

void CompositionTrackReader::seek(MediaTime time)
{
    const auto segment = m_track.segmentFrom(time);
    m_segment = segment.value_or(m_track.segments.size());
    while (m_segment < m_track.segments.size() && !enterSegment(m_segment, time))
        ++m_segment;
}

bool CompositionTrackReader::enterSegment(qsizetype index, MediaTime time)
{
    const CompositionTrackSegment& segment = m_track.segments[index];
    try {
        // A seek within the segment being read keeps its movie open.
        if (!m_movie || m_moviePath != segment.path) {
            m_movie.reset();
            m_movie = std::make_unique<media::MovieReader>(segment.path.toStdString());
            m_moviePath = segment.path;
        }
        m_movie->selectTrack(segment.sourceTrack);
        // For a segment inserted at 5 s with source start 2 s, seeking to 6 s reads from 3 s. An
        // earlier time reads from the segment's start.
        m_movie->seek(segment.sourceTime(std::max(time, segment.insertionTime)));
        return true;
    } catch (const media::MediaError&) {
        m_movie.reset();
        return false;
    }
}

std::optional<CompositionTrackReader::Frame> CompositionTrackReader::next()
{
    while (m_segment < m_track.segments.size()) {
        const CompositionTrackSegment& segment = m_track.segments[m_segment];
        const AVFrame* frame = m_movie->nextFrame();
        // Maps movie time to the timeline: inserted at 5 s from source 2 s, a frame at 3 s comes
        // out at 6 s.
        const MediaTime offset = segment.insertionTime - segment.sourceStart;
        if (frame && m_movie->frameTime(frame) + offset < segment.end())
            return Frame { frame, m_movie->frameTime(frame) + offset,
                           std::min(m_movie->frameEnd(frame) + offset, segment.end()), &segment };
        do
            ++m_segment;
        while (m_segment < m_track.segments.size() && !enterSegment(m_segment, segment.end()));
    }
    return std::nullopt;
}
