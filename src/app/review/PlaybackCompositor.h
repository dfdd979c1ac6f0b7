#pragma once

#include "VideoComposition.h"

#include "ImageScaler.h"

#include <QImage>

#include <map>

struct AVFrame;

// Draws composed frames on the processor into a picture the size of the
// view: every layer scaled and converted straight into its rectangle in one
// pass, lower layers first, so the camera ends above the screen.
class PlaybackCompositor {
public:
    using TrackFrames = std::map<CompositionTrackID, const AVFrame*>;

    // output's size is the render area fitted into the view; a track without
    // a frame at this time draws nothing.
    void render(const VideoCompositionInstruction& instruction, QSizeF renderSize, const TrackFrames& frames,
                QImage& output);
    // Without a video composition: the frame alone, fitted and centred.
    void renderFitted(const AVFrame* frame, QImage& output);

private:
    void drawLayer(const AVFrame* frame, const QTransform& toOutput, QImage& output, qsizetype layer);
    void drawInto(const AVFrame* frame, const QRect& rectangle, QImage& output, qsizetype layer);

    std::map<qsizetype, media::ImageScaler> m_scalers;
};
