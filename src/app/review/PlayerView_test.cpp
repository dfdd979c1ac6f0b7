/*
 * Drives a PlayerView on a real X window, as a presenter would, and checks what the player and the
 * pixels show. The movies and the composition are made once for the suite, while each test gets a
 * view and player of its own and begins once the first picture has been shown. Trimming goes
 * through mouse events sent to the trim bar, button clicks and key presses, and results are read
 * back from the player's end times or from a grabbed picture.
 */
#include "PlayerView.h"

#include "CompositionPlayer.h"
#include "PlaybackPreviewComposition.h"
#include "ReviewTestDisplay.h"
#include "TestMovies.h"
#include "TrimBar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

// MediaTime counts microseconds, so one second is 1000000.
constexpr MediaTime kSecond = 1000000;

// A red 1920x1080 screen with a lime camera, then a blue 1280x1024 screen:
// four seconds in all, played without sound.
class PlayerViewTest : public ::testing::Test {
protected:
    // Runs before any fixture object is built. That order matters because the fixture holds a
    // PlayerView, and a QWidget may only be constructed once the application exists.
    static void SetUpTestSuite()
    {
        reviewTestApplication();
        s_movies = new TestMovies;
        const QString red = s_movies->make("red", 1920, 1080, 2);
        const QString blue = s_movies->make("blue", 1280, 1024, 2);
        const QString camera = s_movies->make("lime", 1024, 576, 2);
        // The camera carries sequence 1 like the red screen, so the lime corner belongs to the
        // first two seconds and the blue screen, sequence 2, plays without it.
        s_preview = new PlaybackPreviewComposition({ s_movies->screenFile(red, 1), s_movies->screenFile(blue, 2) },
                                                   TavrinFileList { s_movies->cameraFile(camera, 1) });
    }
    static void TearDownTestSuite()
    {
        delete s_preview;
        delete s_movies;
    }

    void SetUp() override
    {
        // The sound server is pointed at a socket path before the player is made, so the player
        // meets this value from the start. The earlier value is kept for TearDown.
        m_savedServer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/native");
        m_view.resize(800, 600);
        // The view takes ownership of the player, so TearDown has nothing to delete.
        m_view.setPlayer(new CompositionPlayer(s_preview->composition(), s_preview->videoComposition()));
        m_view.show();
        // A failed wait here ends the test before its body, which would otherwise judge a view
        // that has no picture yet.
        ASSERT_TRUE(processEventsUntil([&] { return m_view.isReadyForDisplay(); }));
    }
    void TearDown() override
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so either
        // comes back as unset.
        if (m_savedServer.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_savedServer);
    }

    // Drags the trim handle nearest the start point to the end point.
    void drag(double fromFraction, double toFraction)
    {
        auto* bar = m_view.findChild<TrimBar*>(QStringLiteral("trimBar"));
        // Follows the bar's own geometry: the track starts 10 pixels in and ends 10 pixels before
        // the right edge. In a bar 420 wide, fraction 0.25 is x = 10 + 400 * 0.25 = 110. This must
        // change together with the handle width in TrimBar.cpp.
        const auto at = [bar](double fraction) { return QPointF(10 + (bar->width() - 20) * fraction, 10); };
        QMouseEvent press(QEvent::MouseButtonPress, at(fromFraction), bar->mapToGlobal(at(fromFraction)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, at(toFraction), bar->mapToGlobal(at(toFraction)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at(toFraction), bar->mapToGlobal(at(toFraction)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the handle has moved and its signals have been emitted by
        // the time drag returns. The press already picks the handle, and the move carries it to
        // the end point.
        QApplication::sendEvent(bar, &press);
        QApplication::sendEvent(bar, &move);
        QApplication::sendEvent(bar, &release);
    }
    // Clicks the button with this object name; the click's slots have run on return when connected
    // directly. The name must belong to a QPushButton inside the view, as the result is used
    // unchecked.
    void press(const char* button)
    {
        m_view.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }

    bool saveScreenshot(const QString& name)
    {
        processEventsUntil([&] { return m_view.windowHandle() && m_view.windowHandle()->isExposed(); });
        // The condition never holds, so this is a pause that keeps handling events, giving the
        // window time to be painted on the display.
        processEventsUntil([] { return false; }, 300);
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        // Reads the pixels from the screen, unlike the widget's own grab(), which renders the view
        // again.
        const QPixmap shot = m_view.screen()->grabWindow(m_view.winId());
        return shot.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }

    static TestMovies* s_movies;
    static PlaybackPreviewComposition* s_preview;
    QByteArray m_savedServer;
    PlayerView m_view;
};

TestMovies* PlayerViewTest::s_movies = nullptr;
PlaybackPreviewComposition* PlayerViewTest::s_preview = nullptr;

TEST_F(PlayerViewTest, PicturesAreFittedWithBarsAndTheCameraInItsCorner)
{
    const QImage shown = m_view.grab().toImage();
    // 1920x1080 fitted into 800x600 is 800x450 from row 75 on.
    struct Case {
        QPoint point;
        QColor colour;
    };
    // The picture covers rows 75 to 524. Rows 60 and 540 therefore fall on the bars, row 80 lies
    // just inside the picture, and (690, 430) is within the camera's corner.
    const Case cases[] = {
        { { 400, 60 }, Qt::black }, { { 400, 80 }, Qt::red }, { { 100, 300 }, Qt::red },
        { { 690, 430 }, QColor(0, 255, 0) }, { { 400, 540 }, Qt::black },
    };
    for (const Case& c : cases) {
        const QColor seen = shown.pixelColor(c.point);
        // The colours have been through lossy video coding and a YUV conversion, so each channel
        // may be off by 40.
        EXPECT_NEAR(seen.red(), c.colour.red(), 40) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR(seen.green(), c.colour.green(), 40) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR(seen.blue(), c.colour.blue(), 40) << c.point.x() << "," << c.point.y();
    }
    EXPECT_TRUE(saveScreenshot(QStringLiteral("player-view")));

    auto* controls = m_view.findChild<QWidget*>(QStringLiteral("playerControls"));
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    m_view.setControlsStyle(PlayerView::ControlsStyle::None);
    EXPECT_FALSE(controls->isVisible());
    m_view.setControlsStyle(PlayerView::ControlsStyle::Floating);
    EXPECT_TRUE(controls->isVisible());
}

TEST_F(PlayerViewTest, TrimOkSetsTheEndTimesAndCancelPutsTheEarlierOnesBack)
{
    CompositionPlayer* player = m_view.player();
    std::vector<PlayerView::TrimResult> results;
    const auto record = [&](PlayerView::TrimResult result) { results.push_back(result); };

    ASSERT_TRUE(m_view.canBeginTrimming());
    m_view.beginTrimming(record);
    // A trim in progress blocks a second one.
    EXPECT_FALSE(m_view.canBeginTrimming());
    EXPECT_LT(player->currentTime(), player->duration()) << "trim opens on a picture, not past the end";
    // Of the four seconds, a quarter is 1 s and three quarters is 3 s; those are the end times
    // expected below, each within 20000 microseconds.
    drag(0, 0.25);
    drag(1, 0.75);
    EXPECT_TRUE(saveScreenshot(QStringLiteral("player-view-trim")));
    press("trimOkButton");
    ASSERT_EQ(results, std::vector { PlayerView::TrimResult::OK });
    ASSERT_TRUE(player->reversePlaybackEndTime() && player->forwardPlaybackEndTime());
    EXPECT_NEAR(double(*player->reversePlaybackEndTime()), double(kSecond), 20000);
    EXPECT_NEAR(double(*player->forwardPlaybackEndTime()), double(3 * kSecond), 20000);

    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cancels[] = {
        { "Cancel", [&] { press("trimCancelButton"); } },
        { "Escape", [&] {
             // Sent straight to the view, so the test does not depend on which widget has the
             // keyboard focus.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&m_view, &escape);
         } },
    };
    for (const Case& c : cancels) {
        SCOPED_TRACE(c.name);
        // The end times kept by OK, about 1 s and 3 s. The drags below move the handles to about
        // 0.4 s and 3.6 s, so a cancel that failed to restore them would show clearly.
        const auto before = std::pair { player->reversePlaybackEndTime(), player->forwardPlaybackEndTime() };
        m_view.beginTrimming(record);
        drag(0.25, 0.1);
        drag(0.75, 0.9);
        c.end();
        EXPECT_EQ(results.back(), PlayerView::TrimResult::Cancel);
        EXPECT_EQ(player->reversePlaybackEndTime(), before.first);
        EXPECT_EQ(player->forwardPlaybackEndTime(), before.second);
        EXPECT_TRUE(m_view.canBeginTrimming());
    }
    // One OK and two cancels: a completion that ran twice, or not at all, would change the count.
    EXPECT_EQ(results.size(), 3u);
}

TEST_F(PlayerViewTest, TrimmedPlaybackRunsFromTheInToTheOutHandle)
{
    m_view.beginTrimming([](PlayerView::TrimResult) {});
    // Keeps 2 s to 3 s, which begins exactly where the red segment gives way to the blue one.
    drag(0, 0.5);
    drag(1, 0.75);
    press("trimOkButton");
    CompositionPlayer* player = m_view.player();
    player->play();
    // Playback has to start at the in handle, so the time is already near 2 s straight after
    // play().
    EXPECT_GE(player->currentTime(), 2 * kSecond - 20000);
    ASSERT_TRUE(processEventsUntil([&] { return !player->isPlaying(); }, 10000));
    // Compared exactly, without a tolerance. An empty end time would fail too, since an empty
    // optional equals no value.
    EXPECT_EQ(player->currentTime(), player->forwardPlaybackEndTime());
    // The blue segment's picture, with bars and without a camera, once the
    // decoders restarted at the out handle have its frame.
    QImage shown;
    // The outcome of the wait is left to the checks below, which look at the last picture grabbed
    // and so report the actual colour on failure.
    processEventsUntil([&] {
        shown = m_view.grab().toImage();
        return shown.pixelColor(400, 300).blue() > 200;
    }, 5000);
    EXPECT_GT(shown.pixelColor(400, 300).blue(), 200);
    // The point where the first test finds the lime camera. Neither the blue picture nor a black
    // bar has green in it.
    EXPECT_LT(shown.pixelColor(690, 430).green(), 50);
}

} // namespace
