#pragma once

#include <QList>
#include <QString>

#include <optional>

// Times of the playback side, in microseconds.
using MediaTime = qint64;

// The composition's four tracks, in the order they are made.
enum class CompositionTrackID { ScreenVideo, ScreenAudio, CameraVideo, CameraAudio };

// A range of one movie's track placed on the composition's timeline.
struct CompositionTrackSegment {
    QString path;
    int sourceTrack = -1;
    MediaTime sourceStart = 0;
    MediaTime duration = 0;
    MediaTime insertionTime = 0;

    MediaTime end() const { return insertionTime + duration; }
    bool holds(MediaTime time) const { return time >= insertionTime && time < end(); }
    MediaTime sourceTime(MediaTime time) const { return sourceStart + time - insertionTime; }
};

// One track of the joined composition: segments in timeline order.
struct CompositionTrack {
    CompositionTrackID trackID = CompositionTrackID::ScreenVideo;
    bool isVideo = true;
    QList<CompositionTrackSegment> segments;

    MediaTime end() const { return segments.isEmpty() ? 0 : segments.last().end(); }
    // The first segment that ends after the time, none past the last one.
    std::optional<qsizetype> segmentFrom(MediaTime time) const
    {
        for (qsizetype index = 0; index < segments.size(); ++index)
            if (segments[index].end() > time)
                return index;
        return std::nullopt;
    }
};
