#pragma once

#include "CompositionTrack.h"

#include <QList>
#include <QSizeF>
#include <QTransform>

// How one composition track is drawn: its frames mapped by the transform
// into the render area.
struct VideoCompositionLayerInstruction {
    CompositionTrackID trackID = CompositionTrackID::ScreenVideo;
    QTransform transform;
};

// The layers drawn over a stretch of the timeline, the first one on top.
struct VideoCompositionInstruction {
    MediaTime start = 0;
    MediaTime duration = 0;
    QList<VideoCompositionLayerInstruction> layerInstructions;

    bool holds(MediaTime time) const { return time >= start && time < start + duration; }
};

struct VideoComposition {
    QSizeF renderSize;
    // One frame every frameDurationValue / frameDurationTimescale seconds.
    qint64 frameDurationValue = 1;
    qint64 frameDurationTimescale = 15;
    QList<VideoCompositionInstruction> instructions;

    // The frame that is shown at the time, and when it starts.
    qint64 frameIndex(MediaTime time) const
    {
        return time * frameDurationTimescale / (frameDurationValue * 1000000);
    }
    MediaTime frameTime(qint64 index) const
    {
        const qint64 ticks = index * frameDurationValue * 1000000;
        return (ticks + frameDurationTimescale - 1) / frameDurationTimescale;
    }

    // Null between instructions and past the last.
    const VideoCompositionInstruction* instructionAt(MediaTime time) const
    {
        for (const VideoCompositionInstruction& instruction : instructions)
            if (instruction.holds(time))
                return &instruction;
        return nullptr;
    }
};
