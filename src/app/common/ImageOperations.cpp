/*
 * Stretches pictures to a given size and saves them as PNG.
 */
#include "ImageOperations.h"

#include <QPainter>
#include <QSaveFile>

#include <cstdio>

QImage ImageOperations::imageWithSize(const QImage& image, const QSize& size)
{
    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    // Source mode copies the pixels with their alpha instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image, image.rect());
    return scaled;
}

void ImageOperations::writeToFileWithFileURL(const QImage& image, const QString& filePath)
{
    if (image.isNull())
        return;
    // QSaveFile replaces the target only on commit(), so a failed write leaves an earlier file as
    // it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        std::printf("failed to generate tumbnail with error %s\n", qPrintable(file.errorString()));
}
