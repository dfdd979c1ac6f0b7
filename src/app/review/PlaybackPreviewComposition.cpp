/*
 * Turns lists of screen and camera files into a composition and the instructions for drawing it.
 * The render size is worked out first, because the layer transforms depend on it. Then
 * joinSegment() runs once per screen file, adding its tracks, looking up its camera and returning
 * the length by which the next segment moves on. The screen's video track sets the start and
 * duration for all the tracks of its segment, which keeps picture, sound and camera aligned.
 */
#include "PlaybackPreviewComposition.h"

#include "MediaError.h"
#include "MovieReader.h"
#include "TavrinConstants.h"
#include "TavrinFile.h"

#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

// An unreadable or missing movie counts as a movie without tracks.
std::unique_ptr<media::MovieReader> openMovie(const TavrinFilePtr& file)
{
    if (!file || file->path().isEmpty())
        return nullptr;
    try {
        return std::make_unique<media::MovieReader>(file->path().toStdString());
    } catch (const media::MediaError&) {
        return nullptr;
    }
}

const media::MovieTrack* firstTrack(const std::unique_ptr<media::MovieReader>& movie, AVMediaType type)
{
    return movie ? movie->firstTrack(type) : nullptr;
}

QTransform preferredTransform(const media::MovieTrack& track)
{
    // QTransform takes the two-by-two part row by row and then the translation, so the six values
    // are passed on in their stored order.
    const auto& m = track.transform;
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Scaling first, then moving, then the track's own transform.
QTransform placed(const media::MovieTrack& track, double scale, double tx, double ty)
{
    return QTransform::fromScale(scale, scale) * QTransform::fromTranslate(tx, ty) * preferredTransform(track);
}

} // namespace

PlaybackPreviewComposition::PlaybackPreviewComposition(const TavrinFileList& videoFiles,
                                                       const std::optional<TavrinFileList>& pipFiles)
    : m_videoRenderSize(calculateVideoRenderSize(videoFiles))
{
    MediaTime insertionTime = 0;
    // A file without a video track returns 0, so the next one takes its place in time and no gap
    // is left.
    for (const TavrinFilePtr& videoFile : videoFiles)
        insertionTime += joinSegment(videoFile, pipFiles, insertionTime);
}

std::optional<VideoComposition> PlaybackPreviewComposition::videoComposition() const
{
    if (m_videoRenderSize.isEmpty())
        return std::nullopt;
    VideoComposition composition;
    composition.renderSize = m_videoRenderSize;
    composition.instructions = m_instructions;
    return composition;
}

QSizeF PlaybackPreviewComposition::calculateVideoRenderSize(const TavrinFileList& videoFiles)
{
    QSizeF size(0, 0);
    for (const TavrinFilePtr& file : videoFiles) {
        const auto movie = openMovie(file);
        // Width and height grow separately, so the result may match no single movie: 1000x2000 and
        // 2000x1000 give 2000x2000.
        if (const media::MovieTrack* video = firstTrack(movie, AVMEDIA_TYPE_VIDEO))
            size = size.expandedTo(QSizeF(video->width, video->height));
    }
    return size;
}

MediaTime PlaybackPreviewComposition::joinSegment(const TavrinFilePtr& videoFile,
                                                  const std::optional<TavrinFileList>& pipFiles,
                                                  MediaTime insertionTime)
{
    const auto movie = openMovie(videoFile);
    const media::MovieTrack* video = firstTrack(movie, AVMEDIA_TYPE_VIDEO);
    if (!video)
        return 0;
    const QString path = videoFile->path();
    // Sound gets the video's range, not its own. A longer sound track would otherwise reach into
    // the next segment, whose sound would then be refused as overlapping.
    addAssetTrack(path, video, CompositionTrackID::ScreenVideo, video->startTime, video->duration, insertionTime);
    addAssetTrack(path, firstTrack(movie, AVMEDIA_TYPE_AUDIO), CompositionTrackID::ScreenAudio, video->startTime,
                  video->duration, insertionTime);
    QList<VideoCompositionLayerInstruction> layers;
    if (pipFiles) {
        // Cameras are paired by sequence number, not by place in the list, so a segment without a
        // camera does not shift the later ones. With duplicates the first match wins.
        const auto match = std::find_if(pipFiles->begin(), pipFiles->end(), [&](const TavrinFilePtr& pip) {
            return pip && pip->sequence() == videoFile->sequence();
        });
        if (match != pipFiles->end())
            addCameraSegment(*match, video->startTime, video->duration, insertionTime, layers);
    }
    // The screen goes in after the camera because the compositor draws the last layer first.
    layers.append({ CompositionTrackID::ScreenVideo, screenTransform(*video, m_videoRenderSize) });
    m_instructions.append({ insertionTime, video->duration, layers });
    return video->duration;
}

// The screen segment's range is taken from the camera movie too, so a longer
// camera movie is cut where its screen segment ends.
void PlaybackPreviewComposition::addCameraSegment(const TavrinFilePtr& pipFile, MediaTime sourceStart,
                                                  MediaTime duration, MediaTime insertionTime,
                                                  QList<VideoCompositionLayerInstruction>& layers)
{
    const auto movie = openMovie(pipFile);
    if (!movie)
        return;
    const QString path = pipFile->path();
    // Sound is added before the check for video, so a camera movie with sound alone is still
    // heard, without a camera layer.
    addAssetTrack(path, movie->firstTrack(AVMEDIA_TYPE_AUDIO), CompositionTrackID::CameraAudio, sourceStart, duration,
                  insertionTime);
    const media::MovieTrack* video = movie->firstTrack(AVMEDIA_TYPE_VIDEO);
    if (!video)
        return;
    addAssetTrack(path, video, CompositionTrackID::CameraVideo, sourceStart, duration, insertionTime);
    layers.append({ CompositionTrackID::CameraVideo, pipTransform(*video, m_videoRenderSize) });
}

void PlaybackPreviewComposition::addAssetTrack(const QString& path, const media::MovieTrack* source,
                                               CompositionTrackID destination, MediaTime sourceStart,
                                               MediaTime duration, MediaTime insertionTime)
{
    if (!source)
        return;
    QString error;
    // A refused range is reported on standard output, and joining goes on without it.
    if (!m_composition.insertTimeRange(destination, path, source->index, sourceStart, duration, insertionTime, &error))
        QTextStream(stdout) << error << Qt::endl;
}

QTransform PlaybackPreviewComposition::screenTransform(const media::MovieTrack& track, QSizeF renderSize)
{
    const double w = track.width, h = track.height;
    const double W = renderSize.width(), H = renderSize.height();
    if (w <= 0 || h <= 0 || H <= 0)
        return preferredTransform(track);
    // A track wider in proportion than the render area fills its width and is centred vertically;
    // otherwise it fills the height and is centred sideways. For 1280x1024 in 1920x1080, 1.25 is
    // below 1.78, so the scale is 1080 / 1024, the width 1350 and the shift (1920 - 1350) / 2 =
    // 285.
    if (w / h > W / H) {
        const double s = W / w;
        return placed(track, s, 0, (H - h * s) * 0.5);
    }
    const double s = H / h;
    return placed(track, s, (W - w * s) * 0.5, 0);
}

QTransform PlaybackPreviewComposition::pipTransform(const media::MovieTrack& track, QSizeF renderSize)
{
    const double W = renderSize.width(), H = renderSize.height();
    if (track.height <= 0)
        return preferredTransform(track);
    // The height is a share of the render height and the width follows from the same scale, which
    // keeps the camera's proportions. The offsets subtract the scaled size and a margin from the
    // far edges, since the transform places the top left corner.
    const double s = H * TavrinConstants::pipScale / track.height;
    const double tx = W - track.width * s - TavrinConstants::pipScaleFromTrailingEdge * W;
    const double ty = H - track.height * s - TavrinConstants::pipScaleFromBottomEdge * H;
    return placed(track, s, tx, ty);
}
