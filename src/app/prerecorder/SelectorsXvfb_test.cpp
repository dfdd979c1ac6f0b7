/*
 * Runs the camera selector, the microphone selector and the display-selected window on the shared
 * test desktop, fed by a synthetic camera and a private PulseAudio server. Frames, levels and
 * fades take time, so each test pumps events until the expected state appears. Windows that close
 * by themselves are held in guarded pointers, whose turning null is the sign that they are gone.
 * Each test also saves a picture of its window taken from the screen.
 */
#include "AudioSelectorCell.h"
#include "AudioSelectorViewController.h"
#include "DisplaySelectedViewController.h"
#include "LevelIndicator.h"
#include "ModelHelper.h"
#include "PreRecorderDesktop.h"
#include "PreviewView.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "WebcamSelectorCollectionViewItem.h"
#include "WebcamSelectorViewController.h"
#include "WebcamSelectorViewControllerDelegate.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PulseServer;

namespace {

struct CameraChoice : WebcamSelectorViewControllerDelegate {
    // Counted apart from the device, because an empty device is itself an answer, no camera, and
    // would look the same as never being called.
    int answers = 0;
    std::optional<QVXCapture::CameraDevice> chosen;
    void webcamSelector(WebcamSelectorViewController&, const std::optional<QVXCapture::CameraDevice>& device) override
    {
        ++answers;
        chosen = device;
    }
};

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// What the desktop shows of a window, as the presenter sees it.
void saveFromScreen(QWidget* window, const QString& name)
{
    // Saving does not create folders, so the path is made first. Window id 0 grabs the screen
    // itself, so the picture includes the window's frame and anything lying over it.
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(), window->frameGeometry().width(),
                     window->frameGeometry().height())
        .save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

} // namespace

TEST(SelectorsXvfbTest, TheSyntheticCameraShowsLiveInItsTileAndAClickOnItIsTheChoice)
{
    REQUIRE_DESKTOP();
    CameraChoice choice;
    QPointer selector = new WebcamSelectorViewController;
    selector->setDelegate(&choice);
    selector->show();
    ASSERT_TRUE(processEventsUntil([&] { return selector->isVisible(); }));
    ASSERT_EQ(selector->items().size(), 2);
    EXPECT_FALSE(selector->items().at(0)->representedObject().has_value()) << "No camera comes first";
    WebcamSelectorCollectionViewItem* camera = selector->items().at(1);
    ASSERT_TRUE(camera->representedObject().has_value());
    EXPECT_EQ(camera->representedObject()->uniqueID, "synthetic-camera");
    ASSERT_NE(camera->nameLabel(), nullptr);
    EXPECT_EQ(camera->nameLabel()->text(), "Synthetic Camera");
    EXPECT_EQ(selector->items().at(0)->nameLabel(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return camera->preview()->session().sourcesOpened() == 1; }));
    // An opened source has not necessarily delivered a frame yet; this leaves time for some to
    // reach the tile before the picture is taken.
    processEventsUntil([] { return false; }, 800);
    saveFromScreen(selector, QStringLiteral("webcam-selector"));

    // The pointer tool works in desktop coordinates, so the tile's centre is mapped to them. The
    // click then travels through the X server like a real one.
    const QPoint centre = camera->mapToGlobal(camera->rect().center());
    ASSERT_EQ(PreRecorderDesktop::shared()->server().runClient({"xdotool", "mousemove", "--sync",
                                                                std::to_string(centre.x()), std::to_string(centre.y()),
                                                                "click", "1"}),
              0);
    // The window deletes itself after a choice, so the results are read from the delegate and not
    // from the selector or its tiles.
    ASSERT_TRUE(processEventsUntil([&] { return selector.isNull(); }));
    EXPECT_EQ(choice.answers, 1);
    ASSERT_TRUE(choice.chosen.has_value());
    EXPECT_EQ(choice.chosen->uniqueID, "synthetic-camera");
    EXPECT_EQ(choice.chosen->width, 1280u);
    EXPECT_EQ(choice.chosen->height, 720u);
}

TEST(SelectorsXvfbTest, TheMicrophoneSelectorMetersSpeechInItsRow)
{
    REQUIRE_DESKTOP();
    if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("paplay"))
        GTEST_SKIP() << "PulseAudio is not installed";
    // Declared before the server, so it is destroyed after it and the server's folder outlives the
    // server.
    QTemporaryDir folder;
    PulseServer pulse(folder.path().toStdString());
    ASSERT_TRUE(pulse.isRunning());
    // Adds a second source, so the list has two rows and the meter has to be found by its device.
    ASSERT_EQ(pulse.control({"load-module", "module-remap-source", "master=speakers.monitor", "source_name=second_mic",
                             "source_properties=device.description=Headset"}),
              0);
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QString::fromLatin1(PulseServer::microphone));
    const auto speech = pulse.play(TAVRIN_MEDIA_DIR "/speech-44100-mono.wav", PulseServer::microphoneSink);
    QPointer selector = new AudioSelectorViewController;
    selector->show();
    ASSERT_TRUE(processEventsUntil([&] { return selector->isVisible(); }));
    ASSERT_EQ(selector->tableView()->count(), 2);
    // Rows are matched by device name, so their order does not matter. Without a match this stays
    // null and the assertion below ends the test.
    AudioSelectorCell* speaking = nullptr;
    for (int row = 0; row < 2; ++row) {
        if (selector->cellForRow(row)->audioDevice()->name == PulseServer::microphone)
            speaking = selector->cellForRow(row);
    }
    ASSERT_NE(speaking, nullptr);
    EXPECT_TRUE(selector->systemAudioCheckbox()->isEnabled());
    // Speech has pauses, so the level is polled until it once passes 30 instead of being read a
    // single time.
    ASSERT_TRUE(processEventsUntil([&] { return speaking->audioInputLevel()->doubleValue() > 30; }));
    processEventsUntil([] { return false; }, 300);
    saveFromScreen(selector, QStringLiteral("microphone-selector"));
    // Nothing was chosen, so the window is still open. A guarded pointer does not own it, and it
    // has to go before the server does at the end of the test.
    delete selector;
    // The settings are shared by the whole process, so the device is cleared for the tests that
    // follow.
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID({});
}

TEST(SelectorsXvfbTest, TheDisplaySelectedWindowShowsCentredOnTheChosenDisplayAndGoesByItself)
{
    REQUIRE_DESKTOP();
    QScreen* right = screenNamed(QStringLiteral("RIGHT"));
    ASSERT_NE(right, nullptr);
    QPointer window = new DisplaySelectedViewController;
    window->setScreenToDisplayOn(right);
    window->show();
    // The window removes itself after a while, so the pointer is checked before each reading of
    // the opacity.
    ASSERT_TRUE(processEventsUntil([&] { return window && window->windowOpacity() > 0.99; }));
    const QPoint offset = window->frameGeometry().center() - right->geometry().center();
    // Centres are whole pixels and may be rounded, so a small offset passes: 1 across and 1 down
    // adds up to 2, while 2 and 1 would fail.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    saveFromScreen(window, QStringLiteral("display-selected"));
    EXPECT_TRUE(processEventsUntil([&] { return window.isNull(); }, 5000));
}
