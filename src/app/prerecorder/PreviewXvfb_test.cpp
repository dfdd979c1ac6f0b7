/*
 * Takes one preview pane through a live display with a camera box, a resize, a switch to another
 * display and a hide. The stages share the pane, so each starts from the state the last one left
 * and the counts of opened sources are running totals. Frames are scaled on the session's thread
 * and shown through a queued call, so the test pumps events until a condition holds instead of
 * reading results at once.
 */
#include "ModelHelper.h"
#include "PreRecorderDesktop.h"
#include "PreRecorderPreviewViewController.h"
#include "PreviewView.h"
#include "RecordingSettings.h"

#include <QImage>
#include <QProcess>

namespace {

// Grabbing renders the widget as it would paint itself. The rectangles later cut from this picture
// are in widget units, which equal its pixels only at a device pixel ratio of 1.
QImage paneImage(PreRecorderPreviewViewController& pane)
{
    return pane.previewView()->grab().toImage();
}

// Where a window of another client lies on the desktop.
QRect windowGeometry(const QString& name)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), name, QStringLiteral("getwindowgeometry"),
                                              QStringLiteral("--shell")});
    xdotool.waitForFinished();
    // The tool prints lines such as WIDTH=640. With no match the keys are missing and read as 0,
    // which gives the empty rectangle the caller asserts against.
    QMap<QString, int> values;
    for (const QString& line : QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n'))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
            values.value(QStringLiteral("HEIGHT"))};
}

} // namespace

TEST(PreviewXvfbTest, PaneShowsTheDisplayLiveWithTheCameraInItsCorner)
{
    REQUIRE_DESKTOP();
    const auto& server = PreRecorderDesktop::shared()->server();
    // A clock that changes every second in a big terminal on LEFT, clear of the camera's corner.
    auto clock = server.startClient({"xterm", "-T", "ticking", "-geometry", "40x12+100+100", "-fa", "Monospace",
                                     "-fs", "24", "-e", "sh", "-c", "while true; do date +%s%N; sleep 0.3; done"});
    ASSERT_EQ(server.runClient({"xdotool", "search", "--sync", "--onlyvisible", "--name", "ticking"}), 0);
    ModelHelper::sharedHelper().recordingSettings()->setCameraId(QStringLiteral("synthetic-camera"));

    PreRecorderPreviewViewController pane;
    pane.resize(960, 600);
    // LEFT covers x 0 to 1919, so at 2000 the pane stays out of the picture it is showing.
    pane.move(2000, 100);
    pane.show();
    pane.displayPreviewWithScreen(PreRecorderDesktop::left());
    EXPECT_NEAR(pane.previewViewAspectRatio(), 1920.0 / 1080.0, 1e-9);
    ASSERT_NE(pane.cameraView(), nullptr);
    EXPECT_EQ(pane.cameraView()->geometry(),
              PreRecorderPreviewViewController::cameraPreviewRectInScreenSize(pane.previewView()->size()));
    ASSERT_TRUE(processEventsUntil([&] { return pane.previewView()->session().sourcesOpened() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return pane.cameraView()->session().sourcesOpened() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !pane.previewView()->frameSize().isEmpty(); }));
    // The condition is never true, so this only keeps events running for the whole time.
    processEventsUntil([] { return false; }, 800);
    // Only the terminal's part of the picture counts: the camera box moves on its own.
    const QRect content = PreviewView::fittedRect(pane.previewView()->size(), pane.previewViewAspectRatio());
    // With content 960 wide the scale is 0.5, and a terminal at x 100 starts 50 right of the
    // content's edge.
    const double scale = content.width() / 1920.0;
    const QRect terminal = windowGeometry(QStringLiteral("ticking"));
    ASSERT_FALSE(terminal.isEmpty());
    const QRect shown = QRectF(content.x() + terminal.x() * scale, content.y() + terminal.y() * scale,
                               terminal.width() * scale, terminal.height() * scale)
                            .toAlignedRect()
                            .intersected(content);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_FALSE(shown.intersects(pane.cameraView()->geometry()));
    const QImage first = paneImage(pane).copy(shown);
    // The terminal prints about every 0.3 seconds, so several new lines fall between the two
    // pictures.
    processEventsUntil([] { return false; }, 1200);
    const QImage second = paneImage(pane).copy(shown);
    EXPECT_TRUE(first != second) << "the display's picture is not live";
    PreRecorderDesktop::saveScreenshot(&pane, QStringLiteral("prerecorder-preview"));

    // Resizing the pane goes on grabbing the display and shows its frames at the new size.
    EXPECT_EQ(pane.previewView()->frameSize(), pane.previewView()->size());
    pane.resize(700, 500);
    // A resize alone does not rescale the frame in hand; the new size appears only when another
    // frame arrives.
    ASSERT_TRUE(processEventsUntil([&] { return pane.previewView()->frameSize() == pane.previewView()->size(); }));
    // A display is asked for at its own pixel size whatever the view's size, so no second source
    // is opened.
    EXPECT_EQ(pane.previewView()->session().sourcesOpened(), 1u);
    EXPECT_NEAR(double(pane.previewView()->width()) / pane.previewView()->height(), 1920.0 / 1080.0, 0.01);

    // After switching to RIGHT without a camera nothing of the old preview captures.
    ModelHelper::sharedHelper().recordingSettings()->setCameraId({});
    pane.displayPreviewWithScreen(PreRecorderDesktop::right());
    EXPECT_EQ(pane.cameraView(), nullptr);
    EXPECT_NEAR(pane.previewViewAspectRatio(), 1280.0 / 720.0, 1e-9);
    ASSERT_TRUE(processEventsUntil([&] { return pane.previewView()->session().sourcesOpened() == 2; }));
    pane.hide();
    // No events run after the hide, so capture has to end within it.
    EXPECT_FALSE(pane.previewView()->isCapturing());
}
