#pragma once

#include <QImage>
#include <QString>

// Scaling and saving of pictures, for thumbnails.
class ImageOperations
{
public:
    // The image drawn once into a new one of that size, filling it whole.
    static QImage imageWithSize(const QImage& image, const QSize& size);
    // As PNG; a failure is logged, not reported.
    static void writeToFileWithFileURL(const QImage& image, const QString& filePath);
};
