#include "AppDelegate.h"
#include "DeviceSourceProvider.h"
#include "DockTile.h"
#include "FakeLogind.h"
#include "FilePaths.h"
#include "LostAudioDialogViewController.h"
#include "LostAudioMonitor.h"
#include "AudioLevelMonitor.h"
#include "ModelHelper.h"
#include "PersistentRecorderViewController.h"
#include "PostRecorderViewController.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "PrivateDesktop.h"
#include "PrivateSystemBus.h"
#include "PulseAudioConnection.h"
#include "PulseServer.h"
#include "RecordingHandler.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "ScreenDisplay.h"
#include "SyntheticCameraSourceProvider.h"
#include "TavrinAlert.h"
#include "TavrinRealTimeRecorder.h"
#include "TavrinRecorderInterface.h"
#include "TavrinVideoFile.h"
#include "WindowController.h"
#include "WindowManager.h"
#include "WindowsTestApplication.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::PrivateDesktop;
using QVXCapture::testing::PulseServer;
using PauseReason = PersistentRecorderViewController::PauseReason;

namespace {

// Records nothing; its duration is what the test says.
class SetDurationRecorder : public TavrinRealTimeRecorder {
public:
    double setDuration = 0;
    double duration() const override { return setDuration; }

protected:
    void createAndPrepareRecorder(const QVXCapture::CaptureOptions&) override {}
};

template <typename Content>
Content* currentContent()
{
    WindowController* current = WindowManager::sharedManager().currentWindowController();
    return current ? qobject_cast<Content*>(current->contentViewController()) : nullptr;
}

template <typename Window>
Window* topLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Window*>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

void saveScreenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
    window->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/recording-window-%1.png").arg(name));
}

// Stands in for the system bus for the whole process: the process keeps the
// first system-bus connection it makes.
PrivateSystemBus& systemBus()
{
    static PrivateSystemBus bus;
    return bus;
}

// The windows offscreen on three screens; the recordings of a private X
// display and PulseAudio server into folders below a fresh temporary one.
class PersistentRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = PrivateDesktop::missingTool({"Xvfb", "pulseaudio", "dbus-daemon"});
            !missing.empty())
            GTEST_SKIP() << missing << " is not installed";
        m_desktop = std::make_unique<PrivateDesktop>(m_root.path().toStdString(), 640, 480);
        ASSERT_FALSE(m_desktop->display().displayName().empty());
        m_desktop->enter();
        ASSERT_TRUE(systemBus().isRunning());
        threeScreenApplication();
        QVXCapture::SourceProvider::setDefaultProvider(std::make_shared<QVXCapture::DeviceSourceProvider>());
        m_settings = ModelHelper::sharedHelper().recordingSettings();
        m_settings->setScreen(ScreenDisplay::displayIDForName(QStringLiteral("screen")));
        m_settings->setAudioDeviceID(QString::fromLatin1(PulseServer::microphone));
        m_settings->setIsSystemAudioEnabled(false);
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] { return new PreRecorderWindowController; });
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"),
                                          [] { return new WindowController(new PostRecorderViewController); });
        m_presentation = TavrinPresentation::create();
        m_presentation->setIsTest(true);
    }

    void TearDown() override
    {
        delete WindowManager::sharedManager().currentWindowController();
        WindowManager::sharedManager().setCurrentWindowController(nullptr);
        QCoreApplication::processEvents();
        QVXCapture::SourceProvider::setDefaultProvider(nullptr);
    }

    // The recording window as the window manager opens it.
    PersistentRecorderViewController* open(std::unique_ptr<TavrinRecorderInterface> recorder = nullptr)
    {
        auto* controller = new PersistentRecorderViewController;
        controller->setTavrinPresentation(m_presentation, std::move(recorder));
        m_window = new WindowController(controller);
        WindowManager::sharedManager().changeCurrent(m_window);
        return controller;
    }

    // The recorder writes (a test recording starts half a second after the window shows).
    static bool recording(PersistentRecorderViewController* controller)
    {
        return processEventsUntil([controller] { return controller->recordingHandler()->recorder().duration() > 0.2; });
    }

    static bool paused(PersistentRecorderViewController* controller)
    {
        return controller->recordingHandler()->recorder().isPaused();
    }

    void addClosedScreenFile(quint64 sequence, quint64 milliseconds)
    {
        m_presentation->addFile(TavrinVideoFile::create(m_root.filePath(QStringLiteral("closed-%1.mp4").arg(sequence)),
                                                        TavrinFileTypeScreen, sequence, QSizeF(640, 480),
                                                        milliseconds));
    }

    QTemporaryDir m_root;
    std::unique_ptr<PrivateDesktop> m_desktop;
    RecordingSettingsPtr m_settings;
    TavrinPresentationPtr m_presentation;
    WindowController* m_window = nullptr;
};

// The closed segments count in whole seconds of their total, the segment in
// progress to the fraction: 1999 + 2999 ms closed and 0.6 s running read 4 s,
// and a test recording stops at the first tick of 10 s or more.
TEST_F(PersistentRecorderTest, ClockAddsTheClosedSecondsAndATestRecordingStopsAtTen)
{
    addClosedScreenFile(0, 1999);
    addClosedScreenFile(1, 2999);
    auto engine = std::make_unique<SetDurationRecorder>();
    SetDurationRecorder* recorder = engine.get();
    PersistentRecorderViewController* controller = open(std::make_unique<TavrinRecorderInterface>(std::move(engine)));
    EXPECT_EQ(controller->timerText(), "00:00:04");

    recorder->setDuration = 0.6;
    processEventsUntil([] { return false; }, 1000);
    EXPECT_EQ(controller->timerText(), "00:00:04");
    EXPECT_EQ(DockTile::shared().badgeLabel(), "00:00:04");
    saveScreenshot(m_window, "clock");
    // The clock's panel, beside the digits.
    const QWidget* panel = controller->findChild<QWidget*>("timerView");
    const QPoint beside = panel->mapTo(m_window, QPoint(4, panel->height() / 2));
    EXPECT_EQ(m_window->grab().toImage().pixelColor(beside), QColor(50, 54, 61));
    recorder->setDuration = 5.9;
    processEventsUntil([] { return false; }, 600);
    EXPECT_EQ(controller->timerText(), "00:00:09");
    EXPECT_EQ(currentContent<PersistentRecorderViewController>(), controller);
    recorder->setDuration = 6.0;
    EXPECT_TRUE(processEventsUntil([] { return currentContent<PostRecorderViewController>() != nullptr; }, 2000));
    EXPECT_EQ(DockTile::shared().badgeLabel(), "");
}

// Review or the pre-recorder by all that was recorded: a segment begun just
// before the stop holds nothing of its own.
TEST_F(PersistentRecorderTest, StopOpensReviewWhenAnySegmentHoldsARecording)
{
    for (const bool earlierSegment : {true, false}) {
        SCOPED_TRACE(earlierSegment);
        m_presentation = TavrinPresentation::create();
        m_presentation->setIsTest(true);
        if (earlierSegment)
            addClosedScreenFile(0, 2000);
        PersistentRecorderViewController* controller
            = open(std::make_unique<TavrinRecorderInterface>(std::make_unique<SetDurationRecorder>()));
        controller->stop();
        EXPECT_EQ(currentContent<PostRecorderViewController>() != nullptr, earlierSegment);
        EXPECT_EQ(currentContent<PreRecorderViewController>() != nullptr, !earlierSegment);
    }
}

// A test recording begins half a second after its window shows: stopped
// before then, it begins nothing afterwards.
TEST_F(PersistentRecorderTest, StopBeforeATestRecordingBeginsRecordsNothing)
{
    PersistentRecorderViewController* controller
        = open(std::make_unique<TavrinRecorderInterface>(std::make_unique<SetDurationRecorder>()));
    processEventsUntil([] { return false; }, 100);
    controller->stop();
    processEventsUntil([] { return false; }, 1500);
    EXPECT_EQ(m_presentation->currentScreenFile(), nullptr);
    EXPECT_TRUE(m_presentation->files().empty());
    EXPECT_NE(currentContent<PreRecorderViewController>(), nullptr);
}

// The disk running out while the countdown runs: the recording never begins.
TEST_F(PersistentRecorderTest, DiskErrorDuringTheCountdownLeavesTheRecordingUnstarted)
{
    m_presentation->setIsTest(false);
    PersistentRecorderViewController* controller
        = open(std::make_unique<TavrinRecorderInterface>(std::make_unique<SetDurationRecorder>()));
    ASSERT_TRUE(processEventsUntil([controller] { return controller->countdownController() != nullptr; }, 3000));
    controller->errorLevelReached();
    processEventsUntil([] { return false; }, 4500);
    EXPECT_EQ(m_presentation->currentScreenFile(), nullptr);
    EXPECT_TRUE(m_presentation->files().empty());
    EXPECT_EQ(currentContent<PersistentRecorderViewController>(), controller);
}

// A paused recorder holds its movie open too: stopping it then closes the
// movie, which reads with its duration.
TEST_F(PersistentRecorderTest, StopWhilePausedClosesTheMovie)
{
    PersistentRecorderViewController* controller = open();
    ASSERT_TRUE(processEventsUntil([controller] { return controller->recordingHandler()->recorder().duration() > 1.2; }));
    controller->pause();
    ASSERT_TRUE(paused(controller));
    controller->stop();
    EXPECT_NE(currentContent<PostRecorderViewController>(), nullptr);
    EXPECT_GE(m_presentation->durationInMilliseconds(), 1000u);
}

TEST_F(PersistentRecorderTest, PlacedOnAnotherScreenThanTheRecordedOne)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    m_settings->setScreen(ScreenDisplay::displayID(*screens[1]));
    struct Case {
        int startScreen;
        int endScreen;
    } const cases[] = {{1, 0}, {2, 2}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.startScreen);
        auto* controller = new PersistentRecorderViewController;
        controller->setTavrinPresentation(m_presentation,
                                          std::make_unique<TavrinRecorderInterface>(std::make_unique<SetDurationRecorder>()));
        WindowController window(controller);
        window.move(screens[test.startScreen]->geometry().topLeft() + QPoint(40, 40));
        window.show();
        const QRect expected = screens[test.endScreen]->geometry();
        EXPECT_TRUE(expected.contains(window.frameGeometry().bottomLeft()));
        if (test.endScreen != test.startScreen)
            EXPECT_LE((window.frameGeometry().center() - expected.center()).manhattanLength(), 2);
        controller->stop();
    }
}

// In a process of its own, whose application has as many offscreen screens as
// the case gives: opens the recording window of a test recording and tells on
// standard error whether the window was minimized once the recording began.
[[noreturn]] void recordOnScreens(int screens)
{
    QTemporaryDir root;
    for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
        setenv(variable, root.path().toUtf8().constData(), 1);
    unsetenv("DISPLAY");
    // No logind to hear from: what is looked at here does not wait on one.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    if (screens == 3) {
        threeScreenApplication();
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        testApplication();
    }
    ModelHelper::sharedHelper().recordingSettings()->setScreen(ScreenDisplay::displayID(*QGuiApplication::primaryScreen()));
    TavrinPresentationPtr presentation = TavrinPresentation::create();
    presentation->setIsTest(true);
    auto* controller = new PersistentRecorderViewController;
    controller->setTavrinPresentation(presentation,
                                      std::make_unique<TavrinRecorderInterface>(std::make_unique<SetDurationRecorder>()));
    auto* window = new WindowController(controller);
    WindowManager::sharedManager().changeCurrent(window);
    const bool minimizedBefore = window->isMinimized();
    const bool began = processEventsUntil([&presentation] { return presentation->currentScreenFile() != nullptr; }, 5000);
    std::fprintf(stderr, "screens %d, began %d, minimized before %d, minimized when recording %d\n",
                 int(QGuiApplication::screens().size()), int(began), int(minimizedBefore), int(window->isMinimized()));
    std::fflush(stderr);
    root.remove();
    // Tearing Qt down from here is no part of the case.
    std::_Exit(0);
}

// On the only screen the recording window gets out of the way of what is
// recorded once the recording begins; with more screens it stays in view.
TEST(PersistentRecorderPlacementTest, MinimizedWhenRecordingOnTheOnlyScreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int screens;
        const char* told;
    } const cases[] = {
        {1, "screens 1, began 1, minimized before 0, minimized when recording 1"},
        {3, "screens 3, began 1, minimized before 0, minimized when recording 0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.screens);
        EXPECT_EXIT(recordOnScreens(test.screens), ::testing::ExitedWithCode(0), test.told);
    }
}

// Sleep and a session switch, as logind tells them, pause a running
// recording and resume it a second after the return, only while it is still
// paused for that reason; a pause of the presenter's own stays. The clock
// holds while paused.
TEST_F(PersistentRecorderTest, SleepAndSessionSwitchPauseAndResumeOnlyTheirOwnPause)
{
    setenv("XDG_SESSION_ID", "7", 1);
    FakeLogind logind(systemBus().connect(QStringLiteral("logind")), QStringLiteral("7"));
    ASSERT_TRUE(logind.isRegistered());
    PersistentRecorderViewController* controller = open();
    ASSERT_TRUE(processEventsUntil([controller] { return controller->recordingHandler()->recorder().duration() > 1.2; }));
    const int pausesBefore = RevulyticsHelper::shared().numberOfPauses;
    const auto pausedFor = [controller](PauseReason reason) {
        return processEventsUntil([=] { return paused(controller) && controller->pauseReason() == reason; }, 3000);
    };

    logind.sleep(true);
    ASSERT_TRUE(pausedFor(PauseReason::System));
    EXPECT_EQ(controller->findChild<QPushButton*>("pauseButton")->property("imageName"), "RecordButtonSmall");
    // The clock shows the paused duration from its next tick on.
    processEventsUntil([] { return false; }, 400);
    const QString held = controller->timerText();
    saveScreenshot(m_window, "paused");
    logind.sleep(false);
    processEventsUntil([] { return false; }, 600);
    EXPECT_TRUE(paused(controller)) << "resumes a second after the wake";
    EXPECT_EQ(controller->timerText(), held);
    EXPECT_TRUE(processEventsUntil([&] { return !paused(controller); }, 3000));
    EXPECT_EQ(controller->findChild<QPushButton*>("pauseButton")->property("imageName"), "PauseButton");
    EXPECT_TRUE(processEventsUntil([&] { return controller->timerText() != held; }, 3000)) << "the clock goes on";

    logind.session().setActive(false);
    ASSERT_TRUE(pausedFor(PauseReason::WorkspaceSession));
    logind.session().setActive(true);
    EXPECT_TRUE(processEventsUntil([&] { return !paused(controller); }, 3000));

    // Paused by the presenter before the sleep: stays paused.
    controller->pause();
    logind.sleep(true);
    processEventsUntil([] { return false; }, 300);
    logind.sleep(false);
    processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(paused(controller));
    EXPECT_EQ(controller->pauseReason(), PauseReason::User);

    // Woken, then resumed and paused again by the presenter within the second.
    controller->pause();
    logind.sleep(true);
    ASSERT_TRUE(pausedFor(PauseReason::System));
    logind.sleep(false);
    processEventsUntil([] { return false; }, 200);
    controller->pause();
    controller->pause();
    processEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(paused(controller));
    EXPECT_EQ(RevulyticsHelper::shared().numberOfPauses - pausesBefore, 5);
}

// The quit alert's three answers: go on, keep the recording for review, or
// discard everything and end. "Quit" comes last: once the application has
// been told to end, no modal loop of this process runs again.
TEST_F(PersistentRecorderTest, QuitAnswersCancelStopRecordingAndQuit)
{
    for (const int answer : {0, 2, 1}) {
        SCOPED_TRACE(answer);
        m_presentation = TavrinPresentation::create();
        m_presentation->setIsTest(true);
        PersistentRecorderViewController* controller = open();
        ASSERT_TRUE(recording(controller));
        const QString movie = m_presentation->currentScreenFile()->path();
        bool asked = false;
        QTimer::singleShot(300, [answer, &asked] {
            auto* alert = qobject_cast<TavrinAlert*>(QApplication::activeModalWidget());
            if (!alert)
                return;
            asked = alert->text() == "Do you really want to quit?";
            alert->alertButtons()[answer]->click();
        });
        AppDelegate::shared().applicationShouldTerminate();
        EXPECT_TRUE(asked);
        EXPECT_EQ(currentContent<PersistentRecorderViewController>() == controller, answer != 2);
        EXPECT_EQ(currentContent<PostRecorderViewController>() != nullptr, answer == 2);
        EXPECT_EQ(QFile::exists(movie), answer != 1);
        EXPECT_EQ(controller->recordingHandler()->recorder().recorder().isRecording(), answer == 0);
        if (answer == 0)
            controller->stop();
    }
}

// A test recording whose time runs out while the quit alert is open hands
// itself to the review; the answer that follows has no recording window to
// act on and ends nothing.
TEST_F(PersistentRecorderTest, QuitAnsweredAfterTheRecordingWindowWentActsOnNothing)
{
    addClosedScreenFile(0, 2000);
    QFile earlier(m_presentation->currentScreenFile()->path());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    auto engine = std::make_unique<SetDurationRecorder>();
    SetDurationRecorder* recorder = engine.get();
    open(std::make_unique<TavrinRecorderInterface>(std::move(engine)));
    bool answered = false;
    QTimer::singleShot(300, [recorder, &answered] {
        auto* alert = qobject_cast<TavrinAlert*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        recorder->setDuration = 10;
        processEventsUntil([] { return currentContent<PostRecorderViewController>() != nullptr; }, 2000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answered = currentContent<PostRecorderViewController>() != nullptr;
        alert->alertButtons()[1]->click();
    });
    AppDelegate::shared().applicationShouldTerminate();
    EXPECT_TRUE(answered);
    EXPECT_NE(currentContent<PostRecorderViewController>(), nullptr);
    EXPECT_TRUE(earlier.exists()) << "the recording handed to the review was discarded";
}

// "monitorLostAudio" true and a microphone that hears nothing: the dialog
// opens once the silence has lasted long enough, never while paused, and its
// check box ends the alarms of this recording.
TEST_F(PersistentRecorderTest, SilentMicrophoneOpensTheLostAudioDialogUnlessPaused)
{
    ASSERT_TRUE(QDir().mkpath(FilePaths::controllerDirectory()));
    QFile configuration(FilePaths::uploaderPlistPath());
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\"><dict><key>monitorLostAudio</key><true/></dict></plist>\n");
    configuration.close();

    PersistentRecorderViewController* controller = open();
    controller->lostAudioMonitor().lostAudioTimeFrame = 2.0;
    ASSERT_TRUE(recording(controller));
    controller->pause();
    processEventsUntil([] { return false; }, 2500);
    EXPECT_EQ(topLevel<LostAudioDialogViewController>(), nullptr) << "paused";

    controller->pause();
    ASSERT_TRUE(processEventsUntil([] { return topLevel<LostAudioDialogViewController>() != nullptr; }, 5000));
    LostAudioDialogViewController* dialog = topLevel<LostAudioDialogViewController>();
    EXPECT_EQ(dialog->lostAudioMonitor(), &controller->lostAudioMonitor());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    saveScreenshot(dialog, "lost-audio");
    dialog->dontShowCheckbox()->setChecked(true);
    dialog->findChild<QPushButton*>("closeButton")->click();
    EXPECT_FALSE(controller->lostAudioMonitor().currentAudioMonitor().isMonitoring());
    processEventsUntil([] { return false; }, 2500);
    EXPECT_EQ(topLevel<LostAudioDialogViewController>(), nullptr);
    controller->stop();

    // The next recording asks the configuration again; without the key it
    // does not listen at all.
    EXPECT_TRUE(open()->lostAudioMonitor().currentAudioMonitor().isMonitoring());
    ASSERT_TRUE(QFile::remove(FilePaths::uploaderPlistPath()));
    EXPECT_FALSE(open()->lostAudioMonitor().currentAudioMonitor().isMonitoring());
}


// The synthetic camera beside the devices, as a test steers it: busy (it
// cannot be opened), or unplugged while it records; and the screen, which may
// go while it records.
class SteeredSourceProvider : public QVXCapture::SyntheticCameraSourceProvider {
public:
    std::atomic<bool> cameraBusy{false};
    std::atomic<bool> cameraUnplugged{false};
    std::atomic<bool> screenGone{false};

    std::unique_ptr<QVXCapture::CaptureSource<QVXCapture::VideoFrame>> createScreenSource(
        const FloatRect& pixelRect, uint32_t width, uint32_t height, double frameRate,
        bool drawCursor) override
    {
        auto screen = SyntheticCameraSourceProvider::createScreenSource(pixelRect, width, height, frameRate, drawCursor);
        return screen ? std::make_unique<Steered>(std::move(screen), m_screenNeverBusy, screenGone) : nullptr;
    }
    std::unique_ptr<QVXCapture::CaptureSource<QVXCapture::VideoFrame>> createCameraSource(
        const std::string& uniqueID, uint32_t width, uint32_t height, double frameRate) override
    {
        auto camera = SyntheticCameraSourceProvider::createCameraSource(uniqueID, width, height, frameRate);
        return camera ? std::make_unique<Steered>(std::move(camera), cameraBusy, cameraUnplugged) : nullptr;
    }

private:
    // Cannot be opened while busy; gives no more once gone.
    class Steered : public QVXCapture::CaptureSource<QVXCapture::VideoFrame> {
    public:
        Steered(std::unique_ptr<CaptureSource> source, const std::atomic<bool>& busy, const std::atomic<bool>& gone)
            : m_source(std::move(source))
            , m_busy(busy)
            , m_gone(gone)
        {
        }
        bool open() override { return !m_busy && m_source->open(); }
        bool read(QVXCapture::VideoFrame& frame) override { return !m_gone && m_source->read(frame); }
        void interrupt() override { m_source->interrupt(); }

    private:
        std::unique_ptr<CaptureSource> m_source;
        const std::atomic<bool>& m_busy;
        const std::atomic<bool>& m_gone;
    };

    const std::atomic<bool> m_screenNeverBusy{false};
};

// Seconds of a movie's picture by its timestamps: from its first frame to
// the end of its last.
double pictureSpan(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "packet=pts_time,duration_time", "-of", "csv=p=0", movie});
    probe.waitForFinished();
    double first = 1e9;
    double end = 0;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 2)
            continue;
        first = std::min(first, fields[0].toDouble());
        end = std::max(end, fields[0].toDouble() + fields[1].toDouble());
    }
    return std::max(0.0, end - first);
}

QString microphoneDescription()
{
    for (const auto& source : QVXCapture::PulseAudioConnection::shared().sources()) {
        if (source.name == PulseServer::microphone)
            return QString::fromStdString(source.description);
    }
    return {};
}

// The alert shown over a window.
TavrinAlert* alertOn(QWidget* window)
{
    for (TavrinAlert* alert : window->findChildren<TavrinAlert*>()) {
        if (alert->isVisible())
            return alert;
    }
    return nullptr;
}

struct SourceFailure {
    const char* name;
    bool camera;
    bool systemAudio;
    bool whileRecording;
    // Takes the source away; answers the device the presenter is to be told of.
    std::function<QString(PulseServer&, SteeredSourceProvider*)> fail;
    // Without it the devices alone, where the synthetic camera is missing.
    bool steeredCamera = true;
    // Nothing records after the failure.
    bool leavesNothing = false;
};

QString unplugMicrophone(PulseServer& pulse, SteeredSourceProvider*)
{
    const QString description = microphoneDescription();
    pulse.control({"unload-module", "module-remap-source"});
    return description;
}

const SourceFailure sourceFailures[] = {
    {"CameraMissingAtRecord", true, false, false,
     [](PulseServer&, SteeredSourceProvider*) { return QStringLiteral("synthetic-camera"); }, false},
    {"CameraBusyAtRecord", true, false, false,
     [](PulseServer&, SteeredSourceProvider* sources) {
         sources->cameraBusy = true;
         return QStringLiteral("Synthetic Camera");
     }},
    {"MicrophoneGoneAtRecord", false, false, false,
     [](PulseServer& pulse, SteeredSourceProvider* sources) {
         unplugMicrophone(pulse, sources);
         return QString::fromLatin1(PulseServer::microphone);
     }},
    {"MicrophoneGoneAtRecordWithSystemAudio", false, true, false,
     [](PulseServer& pulse, SteeredSourceProvider* sources) {
         unplugMicrophone(pulse, sources);
         return QString::fromLatin1(PulseServer::microphone);
     }},
    {"MicrophoneUnpluggedWhileRecording", false, false, true, unplugMicrophone},
    {"CameraUnpluggedWhileRecording", true, false, true,
     [](PulseServer&, SteeredSourceProvider* sources) {
         sources->cameraUnplugged = true;
         return QStringLiteral("Synthetic Camera");
     }},
    {"EverySourceGoneWhileRecording", true, false, true,
     [](PulseServer& pulse, SteeredSourceProvider* sources) {
         const QString microphone = unplugMicrophone(pulse, sources);
         sources->cameraUnplugged = true;
         sources->screenGone = true;
         return QStringList{QStringLiteral("Screen"), QStringLiteral("Synthetic Camera"), microphone}.join(", ");
     },
     true, true},
};

class SourceFailureTest : public PersistentRecorderTest, public ::testing::WithParamInterface<SourceFailure> {
protected:
    void SetUp() override
    {
        PersistentRecorderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* tool : {"pactl", "ffprobe"}) {
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        if (GetParam().steeredCamera) {
            m_sources = std::make_shared<SteeredSourceProvider>();
            QVXCapture::SourceProvider::setDefaultProvider(m_sources);
        }
        m_settings->setCameraId(GetParam().camera ? QStringLiteral("synthetic-camera") : QString());
        m_settings->setIsSystemAudioEnabled(GetParam().systemAudio);
        m_presentation->setIsTest(false);
    }

    void TearDown() override
    {
        PersistentRecorderTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_settings->setCameraId(QString());
    }

    QString sessionFile() const
    {
        return QDir(*FilePaths::disasterRecoveryDirectory()).filePath(QStringLiteral("RecordingSession.plist"));
    }

    // The screen's movies by their timestamps cover nearly all the time recorded.
    void expectPictureOf(double recorded) const
    {
        double picture = 0;
        for (const TavrinFilePtr& file : m_presentation->files()) {
            if (file->type() == TavrinFileTypeScreen)
                picture += pictureSpan(file->path());
        }
        std::printf("%.2f s of picture in %.2f s recorded\n", picture, recorded);
        EXPECT_GE(picture, 0.9 * recorded);
    }

    // The recording window stopped by itself: the review offers what was
    // recorded and names every device lost.
    void expectStoppedAndReviewed(const QPointer<PersistentRecorderViewController>& window, const QString& devices,
                                  double recorded) const
    {
        const auto next = [] { return WindowManager::sharedManager().currentWindowController(); };
        ASSERT_TRUE(processEventsUntil([&] { return !window && alertOn(next()) != nullptr; }, 8000));
        ASSERT_NE(currentContent<PostRecorderViewController>(), nullptr);
        const QString told = alertOn(next())->text();
        for (const QString& device : devices.split(QStringLiteral(", ")))
            EXPECT_TRUE(told.contains(device)) << told.toStdString() << " names " << device.toStdString();
        EXPECT_TRUE(QFile::exists(sessionFile()));
        EXPECT_EQ(DockTile::shared().badgeLabel(), "");
        expectPictureOf(recorded);
    }

    std::shared_ptr<SteeredSourceProvider> m_sources;
};

// A source that cannot be had at Record: the recording window goes at once,
// no session names the segment, and the pre-recorder tells which device it
// was, so that the presenter chooses again. One that goes while recording:
// the presenter is told at once and the rest records on, the screen's
// picture without a gap; when nothing is left to record, the recording stops
// and its review tells why.
TEST_P(SourceFailureTest, ToldAtOnceAndNothingRecordsUnseen)
{
    const SourceFailure& failure = GetParam();
    QString device;
    if (!failure.whileRecording)
        device = failure.fail(m_desktop->sound(), m_sources.get());
    PersistentRecorderViewController* controller = open();
    const QPointer<PersistentRecorderViewController> window(controller);
    if (!failure.whileRecording) {
        const auto next = [] { return WindowManager::sharedManager().currentWindowController(); };
        ASSERT_TRUE(processEventsUntil([&] { return !window && alertOn(next()) != nullptr; }, 8000));
        EXPECT_NE(currentContent<PreRecorderViewController>(), nullptr);
        EXPECT_EQ(alertOn(next())->text(), QStringLiteral("Unable to record from %1").arg(device));
        EXPECT_FALSE(QFile::exists(sessionFile()));
        EXPECT_TRUE(m_presentation->files().empty());
        EXPECT_EQ(DockTile::shared().badgeLabel(), "");
        return;
    }
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(processEventsUntil([&] { return controller->recordingHandler()->recorder().duration() > 0; }, 8000));
    const Clock::time_point began = Clock::now();
    processEventsUntil([] { return false; }, 1500);
    // Taking every source away takes a moment of its own, after the first has gone: the picture
    // is owed up to the first loss.
    const double beforeTheLoss = std::chrono::duration<double>(Clock::now() - began).count();
    device = failure.fail(m_desktop->sound(), m_sources.get());
    if (failure.leavesNothing)
        return expectStoppedAndReviewed(window, device, beforeTheLoss);
    ASSERT_TRUE(processEventsUntil([&] { return alertOn(m_window) != nullptr; }, 3000));
    EXPECT_EQ(alertOn(m_window)->text(), QStringLiteral("Unable to record from %1").arg(device));
    EXPECT_EQ(currentContent<PersistentRecorderViewController>(), controller);
    processEventsUntil([] { return false; }, 2500);
    const double recorded = std::chrono::duration<double>(Clock::now() - began).count();
    controller->stop();
    ASSERT_NE(currentContent<PostRecorderViewController>(), nullptr);
    expectPictureOf(recorded);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceFailureTest, ::testing::ValuesIn(sourceFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
