/*
 * Paints video frames into an image by working out a pixel rectangle for a frame and having a
 * scaler fill it. render() goes through an instruction's layers from last to first, so the first
 * one ends on top, while renderFitted() centres a single frame. Both end in drawInto(), which
 * keeps one scaler per layer index from call to call.
 */
#include "PlaybackCompositor.h"

#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Rounds the edges, not the size, and takes one off because QRect's bottom right is inclusive:
// 1305.6 to 1881.6 becomes 1306 to 1882, stored as columns 1306 to 1881.
QRect pixelRectangle(const QRectF& area)
{
    const QPoint topLeft(qRound(area.left()), qRound(area.top()));
    const QPoint bottomRight(qRound(area.right()), qRound(area.bottom()));
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

} // namespace

void PlaybackCompositor::render(const VideoCompositionInstruction& instruction, QSizeF renderSize,
                                const TrackFrames& frames, QImage& output)
{
    output.fill(Qt::black);
    if (renderSize.isEmpty())
        return;
    const QTransform toView = QTransform::fromScale(output.width() / renderSize.width(),
                                                    output.height() / renderSize.height());
    for (qsizetype layer = instruction.layerInstructions.size() - 1; layer >= 0; --layer) {
        const VideoCompositionLayerInstruction& layerInstruction = instruction.layerInstructions[layer];
        const auto frame = frames.find(layerInstruction.trackID);
        if (frame != frames.end() && frame->second)
            drawLayer(frame->second, layerInstruction.transform * toView, output, layer);
    }
}

void PlaybackCompositor::renderFitted(const AVFrame* frame, QImage& output)
{
    output.fill(Qt::black);
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    // A 1280x1024 frame in a 1920x1080 picture becomes 1350x1080, with its corner at x = 285.
    const QSizeF fitted = QSizeF(frame->width, frame->height).scaled(output.size(), Qt::KeepAspectRatio);
    const QPointF corner((output.width() - fitted.width()) / 2, (output.height() - fitted.height()) / 2);
    drawInto(frame, pixelRectangle(QRectF(corner, fitted)), output, 0);
}

void PlaybackCompositor::drawLayer(const AVFrame* frame, const QTransform& toOutput, QImage& output, qsizetype layer)
{
    drawInto(frame, pixelRectangle(toOutput.mapRect(QRectF(0, 0, frame->width, frame->height))), output, layer);
}

// A rectangle reaching past the picture's edges is scaled aside and drawn
// clipped; one inside is written in place.
void PlaybackCompositor::drawInto(const AVFrame* frame, const QRect& rectangle, QImage& output, qsizetype layer)
{
    if (rectangle.isEmpty() || !rectangle.intersects(output.rect()))
        return;
    media::ImageScaler& scaler = m_scalers[layer];
    if (output.rect().contains(rectangle)) {
        // The address counts four bytes a pixel, so output must be a 32-bit image. Passing
        // output's own row length makes the scaler step over the pixels beside the rectangle.
        uint8_t* corner = output.bits() + rectangle.top() * output.bytesPerLine() + rectangle.left() * 4;
        scaler.scale(frame, { corner, uint32_t(rectangle.width()), uint32_t(rectangle.height()),
                              uint32_t(output.bytesPerLine()) }, AV_PIX_FMT_BGRA);
        return;
    }
    QImage scaled(rectangle.size(), QImage::Format_RGB32);
    scaler.scale(frame, { scaled.bits(), uint32_t(scaled.width()), uint32_t(scaled.height()),
                          uint32_t(scaled.bytesPerLine()) }, AV_PIX_FMT_BGRA);
    QPainter(&output).drawImage(rectangle.topLeft(), scaled);
}
