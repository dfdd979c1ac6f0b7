/*
 * Checks the small shared views and helpers by their results: pixels of a grabbed overlay, frames
 * of a running animation, fixed colours, and a scaled picture written to disk.
 */
#include "ImageOperations.h"
#include "OutlineOverlayView.h"
#include "TavrinColors.h"
#include "TestApplication.h"
#include "WaveScene.h"
#include "WaveSpinner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Column 9 is the last of the ten red ones and column 11 lies past them; y = 30 is half the
// height, away from the top and bottom edges.
TEST(CommonViews, TheOutlineMarksTenPointsInsideTheEdgeInRed)
{
    testApplication();
    OutlineOverlayView outline(QRect(0, 0, 100, 60));
    const QImage picture = outline.grab().toImage();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(9, 30), QColor(Qt::red));
    EXPECT_NE(picture.pixelColor(11, 30), QColor(Qt::red));
    EXPECT_NE(picture.pixelColor(50, 30), QColor(Qt::red));
}

TEST(CommonViews, TheWaveShowsThirtyEightFramesCentredAndLoops)
{
    testApplication();
    const QList<QImage> frames = WaveScene::textureArray();
    ASSERT_EQ(frames.size(), 38);
    EXPECT_EQ(frames.first().size(), QSize(32, 32)) << "inside the sheet's border";
    WaveSpinner spinner(QSize(100, 100));
    EXPECT_EQ(spinner.scene()->wavePosition(), QPointF(50, 50));
    int changes = 0;
    QObject::connect(spinner.scene(), &WaveScene::frameChanged, [&] { ++changes; });
    // More than 40 changes over 38 frames cannot happen without passing the last frame, so the
    // wrap has taken place when the index is checked.
    ASSERT_TRUE(processEventsUntil([&] { return changes > 40; }));
    EXPECT_LT(spinner.scene()->currentFrame(), 38) << "past the last frame it starts again";
}

TEST(CommonViews, ColoursAndPicturesAsTheWindowsUseThem)
{
    testApplication();
    EXPECT_EQ(TavrinColors::darkBackground(), QColor::fromRgbF(0.1956433f, 0.2113750f, 0.2356700f, 1));
    EXPECT_EQ(TavrinColors::mainBackground(), QColor::fromRgbF(0.7462658f, 0.7464091f, 0.7462418f, 1))
        << "not portable";

    QImage source(40, 20, QImage::Format_ARGB32);
    source.fill(Qt::green);
    // Keeping the 2:1 shape would give 10 by 5, so green in the bottom row at (5, 29) shows that
    // the picture was stretched.
    const QImage scaled = ImageOperations::imageWithSize(source, QSize(10, 30));
    EXPECT_EQ(scaled.size(), QSize(10, 30)) << "filled whole, the aspect not kept";
    EXPECT_EQ(scaled.pixelColor(5, 29), QColor(Qt::green));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("thumb.png"));
    ImageOperations::writeToFileWithFileURL(scaled, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
}
