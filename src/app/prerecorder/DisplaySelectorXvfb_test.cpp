/*
 * Checks the display selector on an X desktop with two displays, using xdotool for the pointer and
 * a grab of the desktop for the pixels. CountingProvider wraps the provider in use and counts
 * display captures by object lifetime; CountedCaptures installs it and puts the old one back. The
 * test opens the selector, hovers over the second thumbnail, looks for the red ring, clicks
 * through it, and then picks the display. At the end the count must be back at zero.
 */
#include "BorderlessWindow.h"
#include "DisplayIndicator.h"
#include "PreRecorderDesktop.h"
#include "PreviewView.h"
#include "ScreenSelectorCollectionViewItem.h"
#include "ScreenSelectorViewController.h"
#include "ScreenSelectorViewControllerDelegate.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <atomic>

namespace {

using QVXCapture::CaptureSource;
using QVXCapture::SourceProvider;
using QVXCapture::VideoFrame;

// The provider the recorder runs with, keeping count of the display captures alive, so that a
// test sees when every one of them has ended.
class CountingProvider : public SourceProvider {
public:
    explicit CountingProvider(std::shared_ptr<SourceProvider> provider) : m_provider(std::move(provider)) {}

    int screenSourcesAlive() const { return *m_alive; }

    std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& pixelRect, uint32_t width,
                                                                  uint32_t height, double frameRate,
                                                                  bool drawCursor) override
    {
        auto source = m_provider->createScreenSource(pixelRect, width, height, frameRate, drawCursor);
        // A failed creation is passed on as null and is not counted.
        if (!source)
            return nullptr;
        return std::make_unique<Counted>(std::move(source), m_alive);
    }
    std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID, uint32_t width,
                                                                  uint32_t height, double frameRate) override
    {
        return m_provider->createCameraSource(uniqueID, width, height, frameRate);
    }
    std::unique_ptr<CaptureSource<QVXCapture::AudioChunk>> createMicrophoneSource(
        const std::string& uniqueID, const media::AudioStreamDescription& format) override
    {
        return m_provider->createMicrophoneSource(uniqueID, format);
    }
    std::unique_ptr<CaptureSource<QVXCapture::AudioChunk>> createSystemAudioSource() override
    {
        return m_provider->createSystemAudioSource();
    }
    std::unique_ptr<CaptureSource<QVXCapture::Buffer<QVXCapture::SlideInfo>>> createSlideSource() override
    {
        return m_provider->createSlideSource();
    }
    std::vector<QVXCapture::CameraDevice> cameraDevices() override { return m_provider->cameraDevices(); }

private:
    // Forwards the calls and counts by existing alone: a capture that was interrupted but not yet
    // destroyed is still alive here.
    struct Counted : CaptureSource<VideoFrame> {
        Counted(std::unique_ptr<CaptureSource<VideoFrame>> source, std::shared_ptr<std::atomic<int>> alive)
            : source(std::move(source)), alive(std::move(alive))
        {
            // The parameter has the same name and was moved from above, so this-> is needed to
            // reach the member; the plain name would be a null pointer.
            ++*this->alive;
        }
        ~Counted() override { --*alive; }
        bool open() override { return source->open(); }
        bool read(VideoFrame& piece) override { return source->read(piece); }
        void interrupt() override { source->interrupt(); }
        void discardHeld() override { source->discardHeld(); }

        std::unique_ptr<CaptureSource<VideoFrame>> source;
        // Shared with the provider, so a capture destroyed after the provider can still count
        // down; atomic, so this may happen on another thread.
        std::shared_ptr<std::atomic<int>> alive;
    };

    std::shared_ptr<SourceProvider> m_provider;
    std::shared_ptr<std::atomic<int>> m_alive = std::make_shared<std::atomic<int>>(0);
};

// Puts the counting provider in front of the recorder's for one test.
struct CountedCaptures {
    CountedCaptures() { SourceProvider::setDefaultProvider(counting); }
    ~CountedCaptures() { SourceProvider::setDefaultProvider(previous); }

    // Must stay the first member: counting wraps it, and it has to be read before the constructor
    // body replaces the default.
    const std::shared_ptr<SourceProvider> previous = SourceProvider::defaultProvider();
    const std::shared_ptr<CountingProvider> counting = std::make_shared<CountingProvider>(previous);
};

// A plain window of the test's that notes the clicks reaching it.
struct ClickCatcher : QWidget {
    int clicks = 0;
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

struct Choice : ScreenSelectorViewControllerDelegate {
    QScreen* chosen = nullptr;
    void screenSelector(ScreenSelectorViewController&, QScreen* screen) override { chosen = screen; }
};

// Moves the pointer to a point of the desktop (and clicks there).
void pointAt(const QPoint& point, bool click = false)
{
    // With --sync xdotool waits for the pointer to move before it goes on, so the click added
    // below lands on the new point.
    std::vector<std::string> command{"xdotool", "mousemove", "--sync", std::to_string(point.x()),
                                     std::to_string(point.y())};
    if (click) {
        command.push_back("click");
        command.push_back("1");
    }
    // A failed ASSERT here returns from pointAt() alone; the calling test goes on.
    ASSERT_EQ(PreRecorderDesktop::shared()->server().runClient(command), 0);
}

QImage desktopImage()
{
    // Window 0 is the whole desktop, and 3200 by 1080 covers both displays, LEFT from x = 0 and
    // RIGHT from x = 1920.
    return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 3200, 1080).toImage();
}

bool isRed(const QColor& colour)
{
    // All three bounds are strict: (230, 40, 40) passes, while (200, 0, 0) does not.
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

} // namespace

TEST(DisplaySelectorXvfbTest, HoveringAThumbnailRingsItsDisplayAndAChoiceStopsEveryCapture)
{
    REQUIRE_DESKTOP();
    // Installed before the selector exists, so that its thumbnails get their captures from the
    // counting provider.
    CountedCaptures captures;
    // A window on RIGHT, under its left edge, where the ring will lie.
    ClickCatcher beneath;
    // Covers x 1920 to 2219 and y 400 to 599, which includes the point (1924, 500) clicked later.
    beneath.setGeometry(1920, 400, 300, 200);
    beneath.show();
    ASSERT_TRUE(processEventsUntil([&] { return beneath.windowHandle() && beneath.windowHandle()->isExposed(); }));
    Choice choice;
    QPointer selector = new ScreenSelectorViewController;
    selector->setDelegate(&choice);
    selector->show();
    ASSERT_TRUE(processEventsUntil([&] { return selector->isVisible(); }));
    ASSERT_EQ(selector->items().size(), 2);
    ScreenSelectorCollectionViewItem* right = selector->items().at(1);
    EXPECT_EQ(right->representedObject()->name(), "RIGHT");
    for (ScreenSelectorCollectionViewItem* item : selector->items())
        ASSERT_TRUE(processEventsUntil([&] { return item->thumbnail()->session().sourcesOpened() == 1; }));
    EXPECT_EQ(captures.counting->screenSourcesAlive(), 2);
    processEventsUntil([] { return false; }, 800);

    PreviewView* thumbnail = right->thumbnail();
    pointAt(thumbnail->mapToGlobal(thumbnail->rect().center()));
    ASSERT_TRUE(processEventsUntil([&] { return right->displayIndicator()->indicatorWindow()->isVisible(); }));
    // Runs events for the full 500 ms, so the ring has time to reach the screen before the grab.
    processEventsUntil([] { return false; }, 500);
    const QImage desktop = desktopImage();
    desktop.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/display-selector-hover.png"));
    PreRecorderDesktop::saveScreenshot(selector, QStringLiteral("display-selector"));
    // The ring lies along RIGHT's edges, inside it; the middle of RIGHT shows what is beneath.
    EXPECT_TRUE(isRed(desktop.pixelColor(1920 + 4, 360)));
    // The ring is 10 pixels wide, so it covers x 1920 to 1929 and 3190 to 3199. Points 1924 and
    // 3195 lie in it, 1960 is past its inner edge and 1915 is still on LEFT.
    EXPECT_TRUE(isRed(desktop.pixelColor(3200 - 5, 360)));
    EXPECT_FALSE(isRed(desktop.pixelColor(1920 + 40, 360)));
    EXPECT_FALSE(isRed(desktop.pixelColor(1915, 360))) << "the ring spilled onto LEFT";
    EXPECT_TRUE(right->displayIndicator()->indicatorWindow()->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // A click on the ring goes to the window beneath it. The pointer leaves the thumbnail and
    // the ring is taken away only once this program reads its events again, after the click.
    ASSERT_TRUE(isRed(desktop.pixelColor(1920 + 4, 500)));
    pointAt({1920 + 4, 500}, true);
    EXPECT_TRUE(processEventsUntil([&] { return beneath.clicks == 1; }, 3000)) << "the ring took the click";

    pointAt(thumbnail->mapToGlobal(thumbnail->rect().center()), true);
    // Choosing a display closes and deletes the selector; the capture count is checked only after
    // that, since the thumbnails go with it.
    ASSERT_TRUE(processEventsUntil([&] { return selector.isNull(); }));
    ASSERT_NE(choice.chosen, nullptr);
    EXPECT_EQ(ScreenDisplay::displayID(*choice.chosen), PreRecorderDesktop::right());
    EXPECT_EQ(captures.counting->screenSourcesAlive(), 0) << "a thumbnail goes on capturing its display";
}
