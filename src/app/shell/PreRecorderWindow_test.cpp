/*
 * Checks how choices made in the screen, camera and microphone selectors reach the pre-recorder
 * and the shared recording settings. One fixture puts the content view in a plain window and
 * counts the recording windows it asks for. The other uses the real window with its toolbar, a
 * private sound server and a synthetic camera, and follows a choice from the toolbar press to the
 * stored setting. The settings and the presentation belong to the process, so each set-up resets
 * the parts its tests depend on.
 */
#include "AudioLevelMonitor.h"
#include "AudioSelectorViewController.h"
#include "ModelHelper.h"
#include "PreRecorderAudioLevelViewController.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "ScreenDisplay.h"
#include "ScreenSelectorCollectionViewItem.h"
#include "ScreenSelectorViewController.h"
#include "DisplaySelectedViewController.h"
#include "SecretServiceSession.h"
#include "SyntheticCameraSourceProvider.h"
#include "TestApplication.h"
#include "WebcamSelectorCollectionViewItem.h"
#include "WebcamSelectorViewController.h"
#include "WindowController.h"
#include "WindowManager.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// sendEvent delivers the key directly and returns after it has been handled, so the widget needs
// no keyboard focus and the caller no wait.
void pressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The recording window stands in as an empty window; its showing is what is looked at.
class PreRecorderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        // Without this a screen chosen by an earlier test would still be set, and a test that
        // expects to be asked for one would not be.
        ModelHelper::sharedHelper().recordingSettings()->setScreen(std::nullopt);
        ModelHelper::sharedHelper().tavrinPresentation()->setIsTest(false);
        // The factory runs when a recording window is wanted, so the counter tells how many
        // recordings were started.
        WindowManager::registerStoryboard(QStringLiteral("PersistentRecorder"), [this] {
            ++m_recordings;
            return new WindowController(new ViewController);
        });
        m_window = new WindowController(new PreRecorderViewController);
        m_window->showWindow();
        WindowManager::sharedManager().setCurrentWindowController(m_window);
    }
    void TearDown() override
    {
        delete WindowManager::sharedManager().currentWindowController();
        delete m_window;
    }

    PreRecorderViewController* preRecorder() const
    {
        // The window may already have been deleted, so it is checked before its content is asked
        // for.
        return m_window ? qobject_cast<PreRecorderViewController*>(m_window->contentViewController()) : nullptr;
    }
    // The condition never holds, so events are processed for the full 600 milliseconds. Tests that
    // want test() or record() to take effect call this first, since right after showing both are
    // ignored.
    static void passTheGuard() { processEventsUntil([] { return false; }, 600); }

    QPointer<WindowController> m_window;
    int m_recordings = 0;
};

} // namespace

// Both calls come straight after the window is shown, without passTheGuard. Being ignored must
// also mean that neither flag is left set, or the next real recording would start with it.
TEST_F(PreRecorderWindowTest, TestWithinTheGuardLeavesNoTestModeBehind)
{
    preRecorder()->test();
    preRecorder()->record();
    EXPECT_FALSE(preRecorder()->recordInTestMode());
    EXPECT_FALSE(preRecorder()->recordAfterScreenSelection());
    EXPECT_EQ(preRecorder()->screenSelectorViewController(), nullptr);
}

TEST_F(PreRecorderWindowTest, ASelectorClosedWithoutAChoiceClearsTestModeAndThePendingRecord)
{
    passTheGuard();
    preRecorder()->test();
    EXPECT_TRUE(preRecorder()->recordInTestMode());
    EXPECT_TRUE(preRecorder()->recordAfterScreenSelection());
    QPointer selector = preRecorder()->screenSelectorViewController();
    ASSERT_NE(selector, nullptr);
    pressEscape(selector);
    // Objects released with deleteLater stay until their event is delivered. No event loop runs
    // here, so the deletions are flushed by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(selector.isNull());
    EXPECT_FALSE(preRecorder()->recordInTestMode());
    EXPECT_FALSE(preRecorder()->recordAfterScreenSelection());
    // Cancelling must not count as a choice: clearing the pending record without starting it
    // leaves the counter at 0.
    EXPECT_EQ(m_recordings, 0);
}

TEST_F(PreRecorderWindowTest, ADisplayChosenAfterRecordRecordsAtOnceAndTestLeavesTheSharedPresentation)
{
    passTheGuard();
    preRecorder()->test();
    ScreenSelectorViewController* selector = preRecorder()->screenSelectorViewController();
    ASSERT_NE(selector, nullptr);
    ASSERT_FALSE(selector->items().isEmpty());
    // The choice reaches the pre-recorder through the delegate the segue handed over.
    emit selector->items().first()->selected();
    // No events are processed between the signal and this check, so the recording has to start
    // within the choice itself.
    EXPECT_EQ(m_recordings, 1);
    // test() was used to get here, yet the shared presentation must not be marked as a test, or
    // later recordings would inherit the mark.
    EXPECT_FALSE(ModelHelper::sharedHelper().tavrinPresentation()->isTest());
    EXPECT_TRUE(ModelHelper::sharedHelper().recordingSettings()->screen().has_value());
}

// Without a pending Record a choice only confirms the display; a second choice sends the first
// confirmation away at once instead of stacking them.
TEST_F(PreRecorderWindowTest, AChoiceWithoutRecordConfirmsTheDisplayAndASecondReplacesTheConfirmation)
{
    // The selector only serves as the argument of the delegate call. Nothing has asked for a
    // recording, which is the case examined here.
    ScreenSelectorViewController selector;
    QScreen* screen = QGuiApplication::primaryScreen();
    preRecorder()->screenSelector(selector, screen);
    QPointer first = preRecorder()->displaySelectedViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->screenToDisplayOn(), screen);
    preRecorder()->screenSelector(selector, screen);
    QPointer second = preRecorder()->displaySelectedViewController();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Shown in full, it would go only after fading in, a second on screen and fading out.
    EXPECT_TRUE(processEventsUntil([&] { return first.isNull(); },
                                   DisplaySelectedViewController::fadeMilliseconds
                                       + DisplaySelectedViewController::holdMilliseconds))
        << "the first fades out at once";
    // Only the replaced confirmation may disappear early; the newer one must survive the same
    // wait.
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(m_recordings, 0);
    EXPECT_EQ(ModelHelper::sharedHelper().recordingSettings()->screen(), ScreenDisplay::displayID(*screen));
    // The confirmation is still open at this point and is removed by hand, so that it does not
    // linger into the next test.
    delete second;
}

TEST_F(PreRecorderWindowTest, ACameraChoiceStoresItsShape)
{
    // The expected ratio is width divided by height: 1280 / 720 is 1.7778 and 640 / 480 is 1.3333.
    // No camera gives 1, and coming last it also shows that the ratio of the previous camera is
    // replaced.
    struct Case {
        std::optional<QVXCapture::CameraDevice> camera;
        QString cameraId;
        double ratio;
    } cases[] = {
        {QVXCapture::CameraDevice{"/dev/video0", "Camera", 1280, 720}, "/dev/video0", 1.7778},
        {QVXCapture::CameraDevice{"/dev/video2", "Old camera", 640, 480}, "/dev/video2", 1.3333},
        {std::nullopt, QString(), 1},
    };
    WebcamSelectorViewController selector;
    for (const Case& c : cases) {
        preRecorder()->webcamSelector(selector, c.camera);
        const auto settings = ModelHelper::sharedHelper().recordingSettings();
        EXPECT_EQ(settings->cameraId(), c.cameraId);
        // A ratio that was never stored reads as 0, which is near none of the expected values and
        // so fails.
        EXPECT_NEAR(settings->cameraAspectRatio().value_or(0), c.ratio, 0.0001);
    }
}

namespace {

// Selectors are windows of their own, so they are searched for among the top-level widgets. Hidden
// ones are left out, so the size of the list is the number the user would see.
template <typename Selector>
QList<Selector*> openSelectors()
{
    QList<Selector*> open;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* selector = qobject_cast<Selector*>(window); selector && selector->isVisible())
            open << selector;
    }
    return open;
}

// Sends only the press, at the middle of the widget and without a release, so it suits widgets
// that react to the press itself.
void click(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The real window with its toolbar, a private sound server with two microphones and the
// synthetic camera beside the devices.
class PreRecorderToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using QVXCapture::testing::ChildProcess;
        // Skipping here also skips the test body, but TearDown still runs. It copes with a window
        // that was never made, as resetting an empty pointer does nothing.
        if (!ChildProcess::isInstalled("pulseaudio") || !ChildProcess::isInstalled("pactl"))
            GTEST_SKIP() << "PulseAudio is not installed";
        testApplication();
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        m_pulse = std::make_unique<QVXCapture::testing::PulseServer>(m_folder.path().toStdString());
        ASSERT_TRUE(m_pulse->isRunning());
        // The second microphone is a remapped source fed from the monitor of the speakers, so two
        // inputs exist without hardware.
        ASSERT_EQ(m_pulse->control({"load-module", "module-remap-source", "master=speakers.monitor",
                                    "source_name=second_mic", "source_properties=device.description=Second"}),
                  0);
        // Set before the window is made, so that selectors opened from it already find the
        // synthetic camera.
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::SyntheticCameraSourceProvider>());
        const auto settings = ModelHelper::sharedHelper().recordingSettings();
        // The camera starts out unset and the microphone is not second_mic, so finding the new
        // values later proves that the choice stored them.
        settings->setCameraId({});
        settings->setAudioDeviceID(QString::fromStdString(QVXCapture::testing::PulseServer::microphone));
        m_window = std::make_unique<PreRecorderWindowController>();
        m_window->showWindow();
    }
    void TearDown() override
    {
        // The window goes first, and its pending deletions are flushed while the sound server is
        // still running.
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PreRecorderViewController* content() const
    {
        return qobject_cast<PreRecorderViewController*>(m_window->contentViewController());
    }

    // Declared first and so removed last: the sound server keeps its files in this folder until it
    // has been stopped.
    QTemporaryDir m_folder;
    std::unique_ptr<QVXCapture::testing::PulseServer> m_pulse;
    std::unique_ptr<PreRecorderWindowController> m_window;
};

} // namespace

TEST_F(PreRecorderToolbarTest, TheCameraItemOpensOneSelectorWhoseChoiceTheWindowStores)
{
    m_window->webcamToolbarItem()->trigger();
    // The second press must raise the selector already open, so exactly one is counted below.
    m_window->webcamToolbarItem()->trigger();
    const QList<WebcamSelectorViewController*> open = openSelectors<WebcamSelectorViewController>();
    ASSERT_EQ(open.size(), 1);
    WebcamSelectorCollectionViewItem* synthetic = nullptr;
    for (WebcamSelectorCollectionViewItem* item : open.front()->items()) {
        // An item may stand for no camera, so its object is checked before the identifier is read.
        if (item->representedObject() && item->representedObject()->uniqueID == "synthetic-camera")
            synthetic = item;
    }
    ASSERT_NE(synthetic, nullptr);
    click(synthetic);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The click alone has to close the selector; the test never closes it.
    EXPECT_TRUE(openSelectors<WebcamSelectorViewController>().isEmpty());
    const auto settings = ModelHelper::sharedHelper().recordingSettings();
    EXPECT_EQ(settings->cameraId(), QStringLiteral("synthetic-camera"));
    EXPECT_NEAR(settings->cameraAspectRatio().value_or(0), 1.7778, 0.0001);
}

TEST_F(PreRecorderToolbarTest, TheMicrophoneItemsChoiceMovesTheWindowsMeter)
{
    m_window->microphoneToolbarItem()->trigger();
    const QList<AudioSelectorViewController*> open = openSelectors<AudioSelectorViewController>();
    ASSERT_EQ(open.size(), 1);
    AudioSelectorViewController* selector = open.front();
    QListWidget* rows = selector->tableView();
    for (int row = 0; row < rows->count(); ++row) {
        // Rows and microphones share their order, so the index of the matching device is the row
        // to select. If none matched, the selection would stay as it was and the stored device
        // would not be second_mic.
        if (selector->microphones()->at(row).name == "second_mic")
            rows->setCurrentRow(row);
    }
    selector->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(ModelHelper::sharedHelper().recordingSettings()->audioDeviceID(), QStringLiteral("second_mic"));
    // The stored setting is not enough: the meter in the main window must also have moved to the
    // new device.
    const AudioLevelMonitor* meter = content()->audioLevelViewController()->levelMonitor();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->audioID(), "second_mic");
}

TEST_F(PreRecorderToolbarTest, ASelectorLeftOpenOutlivesNoWindow)
{
    m_window->webcamToolbarItem()->trigger();
    m_window->microphoneToolbarItem()->trigger();
    // No events are processed before the checks, so the window's destructor has to delete both
    // selectors itself and may not leave them to a later deletion.
    m_window.reset();
    EXPECT_TRUE(openSelectors<WebcamSelectorViewController>().isEmpty());
    EXPECT_TRUE(openSelectors<AudioSelectorViewController>().isEmpty());
}
