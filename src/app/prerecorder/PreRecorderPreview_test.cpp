/*
 * Checks the geometry of the preview pane: the camera's box, the fitting of content into bounds,
 * and the ratio that a shown pane keeps. The first two call static functions and need no widgets.
 */
#include "PreRecorderPreviewViewController.h"
#include "PreviewView.h"
#include "PreRecorderApplication.h"

#include <gtest/gtest.h>

TEST(PreRecorderPreviewTest, CameraBoxHasItsTopLeftInsideThePreview)
{
    // The fractional size shows each term being cut: 1000 - 300 - 20 = 680 and 500 - 25 - 150 =
    // 325.
    struct Case {
        QSizeF preview;
        QRect box;
    } cases[] = {
        {{640, 400}, {436, 260, 192, 120}},
        {{1000.5, 500.5}, {680, 325, 300, 150}},
        {{960, 540}, {653, 351, 288, 162}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreRecorderPreviewViewController::cameraPreviewRectInScreenSize(c.preview), c.box) << c.preview.width();
}

TEST(PreRecorderPreviewTest, ContentIsFittedWithItsShapeKept)
{
    // A 16:9 shape in 640 x 480 is 360 high, leaving 60 above; bounds with no width give an empty
    // rectangle.
    struct Case {
        QSize bounds;
        double ratio;
        QRect fitted;
    } cases[] = {
        {{640, 480}, 16.0 / 9.0, {0, 60, 640, 360}},
        {{640, 480}, 9.0 / 16.0, {185, 0, 270, 480}},
        {{640, 400}, 1.6, {0, 0, 640, 400}},
        {{0, 400}, 1.6, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewView::fittedRect(c.bounds, c.ratio), c.fitted) << c.ratio;
}

TEST(PreRecorderPreviewTest, PaneKeepsTheRatioItIsGiven)
{
    preRecorderApplication();
    PreRecorderPreviewViewController pane;
    pane.resize(700, 500);
    pane.show();
    pane.setPreviewViewAspectRatio(2880.0 / 1800.0);
    EXPECT_EQ(pane.previewViewAspectRatio(), 1.6);
    const QSize shown = pane.previewView()->size();
    // Whole pixels cannot always hold the ratio exactly, hence the tolerance.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 1.6, 0.01);
    // A display that is not connected leaves the pane as it was.
    pane.displayPreviewWithScreen(12345);
    EXPECT_EQ(pane.previewViewAspectRatio(), 1.6);
    EXPECT_FALSE(pane.previewView()->isCapturing());
}
