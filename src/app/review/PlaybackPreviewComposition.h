#pragma once

#include "IRecording.h"
#include "MutableComposition.h"
#include "VideoComposition.h"

#include <QList>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace media {
struct MovieTrack;
}

// The segments of a recording joined end to end for playback, the camera of
// each segment as picture-in-picture in the bottom-right corner over its
// screen. Built once from the files, then only read; decodes nothing.
class PlaybackPreviewComposition {
public:
    PlaybackPreviewComposition() = default;
    PlaybackPreviewComposition(const TavrinFileList& videoFiles, const std::optional<TavrinFileList>& pipFiles);

    const MutableComposition& composition() const { return m_composition; }
    QSizeF videoRenderSize() const { return m_videoRenderSize; }
    const QList<VideoCompositionInstruction>& videoCompositionInstructions() const { return m_instructions; }
    // None while the render size is 0 x 0.
    std::optional<VideoComposition> videoComposition() const;

    static QSizeF calculateVideoRenderSize(const TavrinFileList& videoFiles);
    static QTransform screenTransform(const media::MovieTrack& track, QSizeF renderSize);
    static QTransform pipTransform(const media::MovieTrack& track, QSizeF renderSize);

private:
    // Returns how far the insertion time moves.
    MediaTime joinSegment(const TavrinFilePtr& videoFile, const std::optional<TavrinFileList>& pipFiles,
                          MediaTime insertionTime);
    void addCameraSegment(const TavrinFilePtr& pipFile, MediaTime sourceStart, MediaTime duration,
                          MediaTime insertionTime, QList<VideoCompositionLayerInstruction>& layers);
    void addAssetTrack(const QString& path, const media::MovieTrack* source, CompositionTrackID destination,
                       MediaTime sourceStart, MediaTime duration, MediaTime insertionTime);

    MutableComposition m_composition;
    QSizeF m_videoRenderSize { 0, 0 };
    QList<VideoCompositionInstruction> m_instructions;
};
