/*
 * Checks the joined composition both as data, through its segments, instructions and transforms,
 * and as pictures, by decoding generated movies and composing a frame. The suite makes its movies
 * once and the tests share them. For the pictures, composedAt() seeks a reader on each video track
 * and renders what they return; colourAt() then sorts pixels into a few plain colours, and
 * limeExtent() measures where the camera landed. The expected numbers follow from a render size of
 * 1920x1080 and segments of two seconds.
 */
#include "PlaybackPreviewComposition.h"

#include "CompositionTrackReader.h"
#include "PlaybackCompositor.h"
#include "TestMovies.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>
#include <vector>

namespace {

// Times are in microseconds.
constexpr MediaTime kSecond = 1000000;

// Three two-second segments as a display change leaves them: red 1920x1080
// with a four-second lime camera, blue 1280x1024 without camera, red
// 1920x1080 with a two-second lime camera.
class PlaybackPreviewCompositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_movies = new TestMovies;
        const QString red = s_movies->make("red", 1920, 1080, 2);
        const QString blue = s_movies->make("blue", 1280, 1024, 2);
        const QString longCamera = s_movies->make("lime", 1024, 576, 4);
        const QString camera = s_movies->make("lime", 1024, 576, 2);
        // The numbers are the sequences by which cameras find their screens. Cameras exist for 1
        // and 3 only, which leaves the blue segment without one, and the red movie serves two
        // segments.
        s_screens = { s_movies->screenFile(red, 1), s_movies->screenFile(blue, 2), s_movies->screenFile(red, 3) };
        s_cameras = { s_movies->cameraFile(longCamera, 1), s_movies->cameraFile(camera, 3) };
    }
    static void TearDownTestSuite() { delete s_movies; }

    static TestMovies* s_movies;
    static TavrinFileList s_screens;
    static TavrinFileList s_cameras;
};

TestMovies* PlaybackPreviewCompositionTest::s_movies = nullptr;
TavrinFileList PlaybackPreviewCompositionTest::s_screens;
TavrinFileList PlaybackPreviewCompositionTest::s_cameras;

// What the player would show at the time, composed at the render size.
QImage composedAt(const PlaybackPreviewComposition& preview, MediaTime time)
{
    // Dereferenced below without a check, so the preview needs at least one readable screen movie.
    const auto videoComposition = preview.videoComposition();
    QImage output(preview.videoRenderSize().toSize(), QImage::Format_RGB32);
    // The frames map holds plain pointers into the readers, so the readers have to live until
    // render() is done, and next() is called just once on each.
    std::vector<std::unique_ptr<CompositionTrackReader>> readers;
    PlaybackCompositor::TrackFrames frames;
    for (const CompositionTrack& track : preview.composition().tracks()) {
        if (!track.isVideo)
            continue;
        readers.push_back(std::make_unique<CompositionTrackReader>(track));
        readers.back()->seek(time);
        // A first frame that starts after the time belongs to a later segment. At 3 s the camera
        // track is in its gap and the next camera picture starts at 4 s, so it must not be drawn
        // yet.
        if (const auto frame = readers.back()->next(); frame && frame->time <= time)
            frames[track.trackID] = frame->frame;
    }
    if (const VideoCompositionInstruction* instruction = videoComposition->instructionAt(time))
        PlaybackCompositor().render(*instruction, videoComposition->renderSize, frames, output);
    return output;
}

enum class Colour { Red, Lime, Blue, Black, Other };

// The wide thresholds allow for small colour shifts from encoding and conversion. A channel from
// 50 to 200 fits neither test, so blended edge pixels come out as Other.
Colour colourAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    const auto high = [](int v) { return v > 200; };
    const auto low = [](int v) { return v < 50; };
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return Colour::Red;
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return Colour::Lime;
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return Colour::Blue;
    if (low(c.red()) && low(c.green()) && low(c.blue()))
        return Colour::Black;
    return Colour::Other;
}

// The extent of lime pixels along the middle row and column of a box.
QRect limeExtent(const QImage& image)
{
    // The bounds start inside out, so the first lime pixel sets all four, and right stays at -1
    // when there is none.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    // Every second row and column is enough to find the box roughly; the loops below then settle
    // its edges to the pixel.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (colourAt(image, x, y) == Colour::Lime) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    // The edges are followed along the middle of the box, away from its corners. For a box from
    // 1306 to 1881 the coarse scan finds 1306 and 1880, and the walk to the right adds the last
    // column.
    const int row = (top + bottom) / 2, column = (left + right) / 2;
    while (left > 0 && colourAt(image, left - 1, row) == Colour::Lime)
        --left;
    while (right + 1 < image.width() && colourAt(image, right + 1, row) == Colour::Lime)
        ++right;
    while (top > 0 && colourAt(image, column, top - 1) == Colour::Lime)
        --top;
    while (bottom + 1 < image.height() && colourAt(image, column, bottom + 1) == Colour::Lime)
        ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(PlaybackPreviewCompositionTest, JoinsSegmentsWithCameraLayersAboveTheirScreens)
{
    const PlaybackPreviewComposition preview(s_screens, s_cameras);
    EXPECT_EQ(preview.videoRenderSize(), QSizeF(1920, 1080));
    const auto& instructions = preview.videoCompositionInstructions();
    ASSERT_EQ(instructions.size(), 3);
    // The middle segment has no camera, so it has the screen layer alone.
    const std::vector<qsizetype> layerCounts { 2, 1, 2 };
    for (qsizetype index = 0; index < 3; ++index) {
        EXPECT_EQ(instructions[index].start, index * 2 * kSecond);
        EXPECT_EQ(instructions[index].duration, 2 * kSecond);
        ASSERT_EQ(instructions[index].layerInstructions.size(), layerCounts[size_t(index)]);
        EXPECT_EQ(instructions[index].layerInstructions.last().trackID, CompositionTrackID::ScreenVideo);
    }
    EXPECT_EQ(instructions[0].layerInstructions[0].trackID, CompositionTrackID::CameraVideo);

    // The camera is scaled by 0.5625 to 576x324, which leaves 38.4 to the right edge (1920 -
    // 1881.6) and 54 to the bottom (1080 - 1026).
    const QTransform pip = instructions[0].layerInstructions[0].transform;
    EXPECT_EQ(pip.mapRect(QRectF(0, 0, 1024, 576)), QRectF(QPointF(1305.6, 702), QPointF(1881.6, 1026)));
    // The blue screen is scaled to the full height and becomes 1350 wide, leaving bars of 285 on
    // both sides.
    const QTransform fitted = instructions[1].layerInstructions[0].transform;
    EXPECT_EQ(fitted.mapRect(QRectF(0, 0, 1280, 1024)), QRectF(QPointF(285, 0), QPointF(1635, 1080)));

    // The four-second camera keeps only its screen segment's two seconds.
    const CompositionTrack& camera = preview.composition().track(CompositionTrackID::CameraVideo);
    ASSERT_EQ(camera.segments.size(), 2);
    EXPECT_EQ(camera.segments[0].duration, 2 * kSecond);
    // The second camera segment starts with the third screen, so the camera track is empty from 2
    // s to 4 s.
    EXPECT_EQ(camera.segments[1].insertionTime, 4 * kSecond);
    EXPECT_EQ(preview.composition().duration(), 6 * kSecond);
    EXPECT_EQ(preview.videoComposition()->frameDurationValue, 1);
    EXPECT_EQ(preview.videoComposition()->frameDurationTimescale, 15);
    // At 15 frames a second, frame 45 starts at exactly 3 s. One microsecond earlier is still
    // frame 44, which shows that the index is rounded down.
    EXPECT_EQ(preview.videoComposition()->frameTime(45), 3 * kSecond);
    EXPECT_EQ(preview.videoComposition()->frameIndex(3 * kSecond - 1), 44);
}

TEST_F(PlaybackPreviewCompositionTest, WithoutCamerasOrScreensThereIsLessToDraw)
{
    // A missing camera list and an empty one take different paths in joinSegment() but must give
    // the same result.
    for (const auto& pipFiles : { std::optional<TavrinFileList>(), std::optional<TavrinFileList>(TavrinFileList {}) }) {
        const PlaybackPreviewComposition preview(s_screens, pipFiles);
        EXPECT_TRUE(preview.composition().track(CompositionTrackID::CameraVideo).segments.isEmpty());
        EXPECT_TRUE(preview.composition().track(CompositionTrackID::CameraAudio).segments.isEmpty());
        for (const VideoCompositionInstruction& instruction : preview.videoCompositionInstructions())
            EXPECT_EQ(instruction.layerInstructions.size(), 1);
    }
    // Cameras enter only through a matching screen, so without screens the camera files add
    // nothing, not even duration.
    const PlaybackPreviewComposition empty(TavrinFileList {}, s_cameras);
    EXPECT_EQ(empty.videoRenderSize(), QSizeF(0, 0));
    EXPECT_FALSE(empty.videoComposition());
    EXPECT_EQ(empty.composition().duration(), 0);
}

TEST_F(PlaybackPreviewCompositionTest, UnreadableScreenFilesAreSkippedWithoutMovingTime)
{
    const QString text = s_movies->folder() + "/notes.mov";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no movie");
    file.close();
    // Three kinds of unusable screen come first: a text file, an empty path and a missing file.
    // The last entry is readable and has sequence 3, so it must start at 0 and still find its
    // camera, which gives two layers.
    const TavrinFileList screens { s_movies->screenFile(text, 1), s_movies->screenFile({}, 2),
                                   s_movies->screenFile(s_movies->folder() + "/gone.mov", 3), s_screens[2] };
    const PlaybackPreviewComposition preview(screens, s_cameras);
    ASSERT_EQ(preview.videoCompositionInstructions().size(), 1);
    EXPECT_EQ(preview.videoCompositionInstructions()[0].start, 0);
    EXPECT_EQ(preview.videoCompositionInstructions()[0].layerInstructions.size(), 2);
}

TEST_F(PlaybackPreviewCompositionTest, ComposedFrames)
{
    const PlaybackPreviewComposition withCameras(s_screens, s_cameras);
    const PlaybackPreviewComposition withoutCameras(s_screens, std::nullopt);
    struct Case {
        const char* name;
        const PlaybackPreviewComposition* preview;
        MediaTime time;
        Colour screen;
        QRect lime;
    };
    // The transform's rectangle from 1305.6, 702 to 1881.6, 1026 after rounding, with the
    // inclusive right and bottom edges of QRect.
    const QRect pip(QPoint(1306, 702), QPoint(1881, 1025));
    // An empty lime rectangle means that no camera may show. The case at 3 s would fail if the
    // four-second camera ran on past its screen's end.
    const Case cases[] = {
        { "camera over screen", &withCameras, kSecond, Colour::Red, pip },
        { "middle segment without camera, longer camera cut", &withCameras, 3 * kSecond, Colour::Blue, {} },
        { "camera again after the middle", &withCameras, 5 * kSecond + kSecond / 2, Colour::Red, pip },
        { "no camera files", &withoutCameras, kSecond, Colour::Red, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = composedAt(*c.preview, c.time);
        const QRect lime = limeExtent(frame);
        if (c.lime.isNull()) {
            EXPECT_TRUE(lime.isNull()) << lime.x() << "," << lime.y() << " " << lime.width() << "x" << lime.height();
        } else {
            // Two pixels of tolerance leave room for edge pixels that scaling blends with the
            // screen and that no longer count as lime.
            EXPECT_NEAR(lime.left(), c.lime.left(), 2);
            EXPECT_NEAR(lime.top(), c.lime.top(), 2);
            EXPECT_NEAR(lime.right(), c.lime.right(), 2);
            EXPECT_NEAR(lime.bottom(), c.lime.bottom(), 2);
        }
        const bool bars = c.screen == Colour::Blue;
        // These points lie between the blue screen's edges at 285 and 1635 and outside the
        // camera's box, so they show the screen's colour in all the cases.
        for (const QPoint& point : { QPoint(300, 100), QPoint(1600, 100), QPoint(960, 540), QPoint(300, 1070) })
            EXPECT_EQ(colourAt(frame, point.x(), point.y()), c.screen) << point.x() << "," << point.y();
        // These lie outside 285 to 1635, where the blue segment has its bars and a red one still
        // has picture. The two on the right pass just below and above the camera's box.
        for (const QPoint& point : { QPoint(5, 540), QPoint(280, 10), QPoint(1640, 1070), QPoint(1915, 540) })
            EXPECT_EQ(colourAt(frame, point.x(), point.y()), bars ? Colour::Black : c.screen)
                << point.x() << "," << point.y();
    }
}

TEST_F(PlaybackPreviewCompositionTest, JoinsLeaveNoGap)
{
    const PlaybackPreviewComposition preview(s_screens, s_cameras);
    for (const CompositionTrackID trackID : { CompositionTrackID::ScreenVideo, CompositionTrackID::CameraVideo }) {
        // No seek here: the reader is expected to begin at the start of the track and cross the
        // joins by itself.
        CompositionTrackReader reader(preview.composition().track(trackID));
        std::vector<std::pair<MediaTime, MediaTime>> frames;
        while (const auto frame = reader.next())
            frames.emplace_back(frame->time, frame->end);
        ASSERT_FALSE(frames.empty());
        for (size_t index = 1; index < frames.size(); ++index) {
            // The one jump allowed is on the camera track, where the frame at 4 s follows the
            // segment without a camera.
            const bool cameraGap = trackID == CompositionTrackID::CameraVideo && frames[index].first == 4 * kSecond;
            if (!cameraGap) {
                // A frame has to start where the one before it ended, within a millisecond, which
                // leaves room for rounded timestamps.
                EXPECT_NEAR(frames[index].first, frames[index - 1].second, 1000) << "frame " << index;
            }
        }
        // Each two-second segment gives 30 frames: three screens make 90, two cameras 60. If the
        // long camera were not cut, its other two seconds would add 30 more.
        const size_t expected = trackID == CompositionTrackID::ScreenVideo ? 90 : 60;
        EXPECT_EQ(frames.size(), expected);
        EXPECT_NEAR(frames.back().second, 6 * kSecond, 1000);
    }
}

} // namespace
