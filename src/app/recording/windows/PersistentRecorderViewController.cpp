/*
 * Runs one recording from the window's first appearance to the window that follows it. Showing the
 * window leads through the disk check to begin, then to a countdown or, for a test recording, a
 * half-second wait, and from there to startRecording, which starts the clock. Pauses from the
 * button, sleep, session switches and disk errors meet in togglePause, which remembers the reason
 * so that an automatic resume ends its own kind of pause. stop closes the files and opens the
 * review or the pre-recorder; m_stopped makes it act once. setTavrinPresentation must come before
 * the window is shown, since startRecording uses the handler it creates without a check.
 */
#include "PersistentRecorderViewController.h"

#include "AppDelegate.h"
#include "CountdownController.h"
#include "DiskMonitor.h"
#include "DiskMonitorViewController.h"
#include "DockTile.h"
#include "ElapsedTimeFormatter.h"
#include "LostAudioDialogViewController.h"
#include "LostAudioMonitor.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "RecordingHandler.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "ScreenDisplay.h"
#include "Storyboard.h"
#include "StoryboardSegue.h"
#include "TavrinAlertFactory.h"
#include "TavrinMediaFile.h"
#include "WindowCentering.h"
#include "WindowController.h"
#include "WindowManager.h"
#include "WorkspaceNotifications.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Registration, performSegue and prepare all go by this one name.
const QString PersistentRecorderViewController::lostAudioDialogSegue = QStringLiteral("lostAudioDialogSegue");

namespace {

// The values count up from the first button's code, so their order must match the buttons of the
// quit alert: Cancel first, then Quit, then StopRecording.
enum QuitResponse { Cancel = TavrinAlert::kFirstButtonReturn, Quit, StopRecording };

// Measured against the clock's total, so closed segments use up part of it.
constexpr double testRecordingSeconds = 10.0;

// The buttons' images: a red dot for record, two bars for pause, a square
// for stop.
QIcon buttonImage(const QString& name)
{
    // All shapes are centred on (32, 32) of this canvas: the pause bars, for example, span 16 to
    // 28 and 36 to 48 across, leaving a gap of 8 in the middle. A name that matches neither test
    // below gets the square.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (name == QLatin1String("RecordButtonSmall")) {
        painter.setBrush(QColor(214, 40, 40));
        painter.drawEllipse(QPointF(32, 32), 20, 20);
    } else if (name == QLatin1String("PauseButton")) {
        painter.setBrush(QColor(50, 54, 61));
        painter.drawRoundedRect(QRectF(16, 12, 12, 40), 3, 3);
        painter.drawRoundedRect(QRectF(36, 12, 12, 40), 3, 3);
    } else {
        painter.setBrush(QColor(50, 54, 61));
        painter.drawRoundedRect(QRectF(14, 14, 36, 36), 4, 4);
    }
    return QIcon(pixmap);
}

QString rgb(int red, int green, int blue)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(red).arg(green).arg(blue);
}

} // namespace

PersistentRecorderViewController::PersistentRecorderViewController(QWidget* parent)
    : ViewController(parent)
    , m_presentation(ModelHelper::sharedHelper().tavrinPresentation())
    , m_lostAudioMonitor(std::make_unique<LostAudioMonitor>())
{
    setObjectName(QStringLiteral("persistentRecorder"));
    buildViews();
    // Four ticks a second keep the shown second from lagging by more than about a quarter. The
    // timer itself is started in startRecording.
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &PersistentRecorderViewController::updateTimer);
    // The registration outlasts this controller, so a later recording window finds the segue
    // already there.
    if (!Storyboard::hasSegue(lostAudioDialogSegue))
        Storyboard::registerSegue(lostAudioDialogSegue, StoryboardSegue::Kind::Window,
                                  [] { return new LostAudioDialogViewController; });
    // Silence travels through two delegates: the level monitor reports to m_lostAudioMonitor,
    // which reports to didLoseAudio here. Both are connected before monitoring starts, so that no
    // report is missed.
    if (LostAudioMonitor::monitorLostAudio()) {
        m_lostAudioMonitor->setDelegate(this);
        m_lostAudioMonitor->currentAudioMonitor().setDelegate(m_lostAudioMonitor.get());
        m_lostAudioMonitor->currentAudioMonitor().startMonitoring();
    }
    watchWorkspace();
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == shouldTerminateNotification)
                    applicationShouldTerminate();
                else if (name == willTerminateNotification)
                    finishRecording();
            });
}

void PersistentRecorderViewController::watchWorkspace()
{
    // Direct: the machine waits for the pause only until the signal returns.
    auto* workspace = new WorkspaceNotifications(this);
    connect(workspace, &WorkspaceNotifications::willSleep, this, &PersistentRecorderViewController::systemWillSleep,
            Qt::DirectConnection);
    connect(workspace, &WorkspaceNotifications::didWake, this, &PersistentRecorderViewController::systemDidWake);
    connect(workspace, &WorkspaceNotifications::sessionDidResignActive, this,
            &PersistentRecorderViewController::workspaceSessionEnded);
    connect(workspace, &WorkspaceNotifications::sessionDidBecomeActive, this,
            &PersistentRecorderViewController::workspaceSessionResumed);
}

PersistentRecorderViewController::~PersistentRecorderViewController()
{
    // Also the way out when the session ends: what was recorded stays.
    finishRecording();
    if (m_countdownController)
        m_countdownController->closeWindows();
    // The dialog is created without a parent, so nothing else here would delete it. It also holds
    // a plain pointer to m_lostAudioMonitor, which is destroyed after this body, so it has to go
    // first. If the dialog is already gone, the QPointer is null and the delete does nothing.
    delete m_lostAudioDialog;
}

// The object name is more than a label: setupViewBackgrounds builds its style selectors from it.
QFrame* PersistentRecorderViewController::frame(const QString& name, QWidget* parent)
{
    auto* view = new QFrame(parent);
    view->setObjectName(name);
    return view;
}

void PersistentRecorderViewController::buildViews()
{
    m_timerBorderView = frame(QStringLiteral("timerBorderView"), this);
    m_timerContainerView = frame(QStringLiteral("timerContainerView"), m_timerBorderView);
    m_timerView = frame(QStringLiteral("timerView"), m_timerContainerView);
    m_timerLabel = new QLabel(m_timerView);
    m_timerLabel->setObjectName(QStringLiteral("timerLabel"));
    m_timerLabel->setAlignment(Qt::AlignCenter);
    QFont clockFont(QStringLiteral("monospace"));
    clockFont.setStyleHint(QFont::Monospace);
    clockFont.setPointSize(20);
    clockFont.setBold(true);
    m_timerLabel->setFont(clockFont);
    // Each entry puts the inner view into the outer one, and the margin is the width of the outer
    // view that stays visible around it. This draws the clock's rings: 2 pixels of grey, 3 of
    // white, then the dark panel with 6 around the digits.
    for (auto [outer, inner, margin] : {std::tuple{static_cast<QWidget*>(m_timerBorderView),
                                                   static_cast<QWidget*>(m_timerContainerView), 2},
                                        std::tuple{static_cast<QWidget*>(m_timerContainerView),
                                                   static_cast<QWidget*>(m_timerView), 3},
                                        std::tuple{static_cast<QWidget*>(m_timerView),
                                                   static_cast<QWidget*>(m_timerLabel), 6}}) {
        auto* layout = new QVBoxLayout(outer);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(inner);
    }

    m_buttonBorderView = frame(QStringLiteral("buttonBorderView"), this);
    m_buttonContainerView = frame(QStringLiteral("buttonContainerView"), m_buttonBorderView);
    (new QVBoxLayout(m_buttonBorderView))->addWidget(m_buttonContainerView);
    m_buttonBorderView->layout()->setContentsMargins(2, 2, 2, 2);
    m_pauseButton = new QPushButton(m_buttonContainerView);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_stopButton = new QPushButton(m_buttonContainerView);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAccessibleName(tr("Stop"));
    m_stopButton->setToolTip(tr("Stop"));
    m_stopButton->setIcon(buttonImage(QStringLiteral("StopButton")));
    auto* buttons = new QHBoxLayout(m_buttonContainerView);
    buttons->setContentsMargins(6, 6, 6, 6);
    for (QPushButton* button : {m_pauseButton, m_stopButton}) {
        button->setFixedSize(44, 44);
        button->setIconSize(QSize(28, 28));
        // Without keyboard focus, a stray space key cannot pause or stop the recording.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    setPauseButtonImage(QStringLiteral("PauseButton"));
    connect(m_pauseButton, &QPushButton::clicked, this, &PersistentRecorderViewController::pause);
    connect(m_stopButton, &QPushButton::clicked, this, &PersistentRecorderViewController::stop);

    auto* top = new QHBoxLayout;
    top->addWidget(m_timerBorderView, 1);
    top->addWidget(m_buttonBorderView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->addLayout(top);
    // The indicator is embedded by hand but goes through prepare like any other segue. That call
    // sets m_diskMonitor and its delegate, so it must come before the widget is added to the
    // layout.
    StoryboardSegue embed(QStringLiteral("diskMonitorEmbed"), this, new DiskMonitorViewController(this));
    prepare(embed, this);
    layout->addWidget(m_diskMonitor);
}

void PersistentRecorderViewController::setupViewBackgrounds()
{
    struct Style {
        QWidget* view;
        QString background;
        int radius;
        QString border;
    };
    const QString grey = rgb(146, 146, 146);
    const QString white = rgb(255, 255, 255);
    const QString buttonBorder = QStringLiteral("1.25px solid ") + grey;
    const Style styles[] = {
        {m_timerBorderView, grey, 11, {}},
        {m_buttonBorderView, grey, 8, {}},
        {m_buttonContainerView, white, 7, {}},
        {m_stopButton, rgb(217, 217, 217), 3, buttonBorder},
        {m_pauseButton, rgb(217, 217, 217), 3, buttonBorder},
        {m_timerView, rgb(50, 54, 61), 8, {}},
        {m_timerContainerView, white, 10, {}},
    };
    // The selector by object name confines each rule to its own view, so children do not take over
    // the background or border. The first entry, for instance, becomes "#timerBorderView {
    // background-color: rgb(146, 146, 146); border-radius: 11px; border: none; }".
    for (const Style& style : styles) {
        style.view->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border-radius: %3px; border: %4; }")
                                      .arg(style.view->objectName(), style.background)
                                      .arg(style.radius)
                                      .arg(style.border.isEmpty() ? QStringLiteral("none") : style.border));
    }
    m_timerLabel->setStyleSheet(QStringLiteral("color: white;"));
}

void PersistentRecorderViewController::setTavrinPresentation(const TavrinPresentationPtr& presentation,
                                                             std::unique_ptr<TavrinRecorderInterface> recorder)
{
    m_presentation = presentation;
    m_recordingHandler = std::make_unique<RecordingHandler>(
        presentation, ModelHelper::sharedHelper().recordingSettings(), std::move(recorder));
    // From here the recorder's failures reach recorderFailedToPrepare, recorderSourceFailed and
    // recorderLostEverySource.
    m_recordingHandler->recorder().setDelegate(this);
}

QString PersistentRecorderViewController::timerText() const
{
    return m_timerLabel->text();
}

void PersistentRecorderViewController::viewWillAppear()
{
    // Fills the clock before the window is seen, so a presentation with closed segments opens at
    // their total rather than blank.
    updateTimer();
    setupViewBackgrounds();
    if (QScreen* screen = decideRecorderScreen())
        centerInScreen(*window(), *screen);
}

// Picks a screen to move the window to so that it stays out of the recorded picture. Null means
// leave it where it is: there is a single screen, the recorded screen is unset or not connected,
// or the window is already elsewhere. With screen 1 of three recorded, a window on screen 1 moves
// to screen 0, while one on screen 2 stays.
QScreen* PersistentRecorderViewController::decideRecorderScreen() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        return nullptr;
    const std::optional<quint32> recorded = ModelHelper::sharedHelper().recordingSettings()->screen();
    QScreen* recordedScreen = recorded ? ScreenDisplay::screenForDisplayID(*recorded) : nullptr;
    // The window counts as being on the recorded screen by its bottom left corner alone, even when
    // it straddles two screens.
    if (!recordedScreen || !recordedScreen->geometry().contains(window()->frameGeometry().bottomLeft()))
        return nullptr;
    for (QScreen* screen : screens) {
        if (screen != recordedScreen)
            return screen;
    }
    return nullptr;
}

void PersistentRecorderViewController::viewDidAppear()
{
    // The window can appear more than once during a recording; the start sequence must not run
    // again. Despite its name, the flag marks the start of that sequence, not of m_timer.
    if (!m_timerHasStarted)
        checkDiskAndBegin();
}

void PersistentRecorderViewController::checkDiskAndBegin()
{
    const std::optional<QString> folder = DiskMonitor::folderToMonitor();
    // With no folder to measure, or no window to carry a sheet, the recording starts unchecked.
    if (!folder || !window()) {
        begin();
        return;
    }
    const double freeSpace = DiskMonitor::getDiskInformation(*folder).first;
    if (freeSpace < DiskMonitor::errorLevel) {
        // The embedded indicator watches the disk too; detached, it cannot raise a second alert
        // over this one.
        if (m_diskMonitor)
            m_diskMonitor->setDelegate(nullptr);
        // Whatever the answer, stop runs; with nothing recorded so far it leads back to the
        // pre-recorder.
        showErrorDialog([this] { stop(); });
    } else if (freeSpace < DiskMonitor::recordingLevel) {
        // Enough space to record but little in reserve, so the presenter decides. begin has not
        // run yet, so on refusal there is no countdown to call off.
        beginAlertSheet(TavrinAlertFactory::diskBeforeRecordingAlert(), [this](int response) {
            if (response == TavrinAlert::kFirstButtonReturn)
                begin();
            else
                WindowManager::sharedManager().showPreRecorder();
        });
    } else {
        begin();
    }
}

void PersistentRecorderViewController::begin()
{
    if (m_presentation->isTest())
        beginTestRecording();
    else
        beginCountdown();
    // From now on warningLevelReached and errorLevelReached may show their own sheets, even while
    // the countdown is still running.
    m_timerHasStarted = true;
}

void PersistentRecorderViewController::beginCountdown()
{
    if (m_countdownController)
        return;
    m_countdownController = std::make_unique<CountdownController>();
    // This callback is the link between countdown and recording. showErrorDialog and stop clear it
    // to keep the recording from starting.
    m_countdownController->completion = [this] { startRecording(); };
}

void PersistentRecorderViewController::beginTestRecording()
{
    // The timer is dropped if this controller is destroyed first. The check on m_stopped covers a
    // controller that has stopped but still exists.
    QTimer::singleShot(500, this, [this] {
        if (!m_stopped)
            startRecording();
    });
}

void PersistentRecorderViewController::startRecording()
{
    // On a single screen the window would be part of the picture, so it is minimized before the
    // first frame is taken.
    if (QGuiApplication::screens().size() == 1)
        window()->showMinimized();
    m_recordingHandler->startRecording();
    // After a failed preparation the clock stays still, as there is no running segment to time.
    if (!m_recordingHandler->recorder().recorder().preparationFailed())
        m_timer.start();
}

// Sets the clock and the dock badge, and ends a test recording at its limit. Closed segments are
// added up before being cut to whole seconds: 1999 and 2999 ms make 4998 ms, which count as 4.
// With 5.9 s in progress the total is 9.9 and recording goes on; with 6.0 it reaches 10 and stop
// is called.
void PersistentRecorderViewController::updateTimer()
{
    // The closed segments count in whole seconds, the one in progress to the
    // fraction, as the movies' own durations will add up.
    const double elapsed = double(m_presentation->durationInMilliseconds() / 1000)
                           + (m_recordingHandler ? m_recordingHandler->recorder().duration() : 0.0);
    const QString text = ElapsedTimeFormatter::stringFromTimeInterval(elapsed);
    m_timerLabel->setText(text);
    DockTile::shared().setBadgeLabel(text);
    if (m_presentation->isTest() && elapsed >= testRecordingSeconds)
        stop();
}

bool PersistentRecorderViewController::isPaused()
{
    // Before a handler exists the answer is false, so callers treat the recording as not paused.
    return m_recordingHandler && m_recordingHandler->recorder().isPaused();
}

// Serves as both pause and resume, as the one button does.
void PersistentRecorderViewController::pause()
{
    togglePause(PauseReason::User);
}

void PersistentRecorderViewController::togglePause(PauseReason reason)
{
    // Recorded on a resume as well as on a pause. When the presenter resumes, the reason becomes
    // User, and an automatic resume still waiting no longer matches.
    m_pauseReason = reason;
    if (!m_recordingHandler)
        return;
    TavrinRecorderInterface& recorder = m_recordingHandler->recorder();
    if (recorder.isPaused())
        recorder.resumeRecording();
    else
        recorder.pauseRecording();
    // The state is read again after the call, so a pause that did not take hold is not counted,
    // and the button shows what the recorder really does.
    if (recorder.isPaused())
        ++RevulyticsHelper::shared().numberOfPauses;
    setPauseButtonImage(recorder.isPaused() ? QStringLiteral("RecordButtonSmall") : QStringLiteral("PauseButton"));
    // Silence from before the switch, or during the pause, must not count towards the lost-audio
    // alarm.
    m_lostAudioMonitor->resetLostAudioClock();
}

void PersistentRecorderViewController::setPauseButtonImage(const QString& name)
{
    // An icon cannot be asked which image it shows, so the name is kept as a property that can be
    // read back.
    m_pauseButton->setProperty("imageName", name);
    m_pauseButton->setIcon(buttonImage(name));
    const QString action = name == QLatin1String("PauseButton") ? tr("Pause") : tr("Resume");
    m_pauseButton->setAccessibleName(action);
    m_pauseButton->setToolTip(action);
}

void PersistentRecorderViewController::systemWillSleep()
{
    // A pause already in place keeps its reason. If the presenter paused before the sleep, the
    // reason stays User and waking does not resume the recording.
    if (!isPaused())
        togglePause(PauseReason::System);
}

void PersistentRecorderViewController::workspaceSessionEnded()
{
    if (!isPaused())
        togglePause(PauseReason::WorkspaceSession);
}

void PersistentRecorderViewController::systemDidWake()
{
    if (m_pauseReason == PauseReason::System)
        resumeLater(PauseReason::System);
}

void PersistentRecorderViewController::workspaceSessionResumed()
{
    if (m_pauseReason == PauseReason::WorkspaceSession)
        resumeLater(PauseReason::WorkspaceSession);
}

void PersistentRecorderViewController::resumeLater(PauseReason reason)
{
    // The presenter may have resumed, or paused for a reason of their own,
    // within the second: then the pause is no longer ours to end.
    QTimer::singleShot(1000, this, [this, reason] {
        // togglePause would pause a running recorder, so the state is checked as well as the
        // reason. If two wakes queue two of these timers, the first resumes and sets the reason to
        // None, and the second then does nothing.
        if (m_pauseReason == reason && isPaused())
            togglePause(PauseReason::None);
    });
}

void PersistentRecorderViewController::didLoseAudio()
{
    // One dialog at a time: while the last one exists, further reports of silence are dropped. The
    // QPointer turns null once that dialog is destroyed, which allows the next one.
    if (!isPaused() && !m_lostAudioDialog)
        m_lostAudioDialog = qobject_cast<LostAudioDialogViewController*>(performSegue(lostAudioDialogSegue, this));
}

void PersistentRecorderViewController::prepare(StoryboardSegue& segue, QObject*)
{
    // Two segues arrive here: the disk indicator embedded by buildViews and the lost-audio dialog.
    // The type of the destination tells them apart.
    ViewController* destination = segue.destinationController();
    if (auto* dialog = qobject_cast<LostAudioDialogViewController*>(destination);
        dialog && segue.identifier() == lostAudioDialogSegue)
        dialog->setLostAudioMonitor(m_lostAudioMonitor.get());
    if (auto* diskMonitor = qobject_cast<DiskMonitorViewController*>(destination)) {
        m_diskMonitor = diskMonitor;
        diskMonitor->setDelegate(this);
    }
}

void PersistentRecorderViewController::warningLevelReached()
{
    // Before the start sequence the window's own check speaks; the
    // indicator's first poll would give a second sheet.
    if (!m_timerHasStarted)
        return;
    beginAlertSheet(TavrinAlertFactory::diskWarningLevelAlert(), {});
}

void PersistentRecorderViewController::errorLevelReached()
{
    // This also applies during the countdown, where showErrorDialog keeps the recording from
    // beginning. No completion is passed, so the window stays open, paused, after the answer.
    if (m_timerHasStarted)
        showErrorDialog({});
}

void PersistentRecorderViewController::recorderFailedToPrepare(const QString& device)
{
    stopAndTell(device);
}

// No window records nothing: what was recorded is closed and offered for review.
void PersistentRecorderViewController::recorderLostEverySource(const QString& devices)
{
    stopAndTell(devices);
}

// Once the handler has let go of the segment's files: the window goes, and the
// window that follows (the pre-recorder, or the review of what was recorded)
// tells the presenter, who may then choose other devices.
void PersistentRecorderViewController::stopAndTell(const QString& devices)
{
    QTimer::singleShot(0, this, [this, devices] {
        // Another report, or the presenter, may have stopped the recording before this queued call
        // runs.
        if (m_stopped)
            return;
        stop();
        // Must be asked after stop, which changes the current window; asked earlier, it would give
        // the recording window that is about to go.
        WindowController* next = WindowManager::sharedManager().currentWindowController();
        if (next)
            TavrinAlert::beginSheet(TavrinAlertFactory::sourceFailedAlert(devices, false), next, next, [](int) {});
    });
}

void PersistentRecorderViewController::recorderSourceFailed(const QString& device)
{
    // Each device is told of once per recording window, since the list is never emptied. After the
    // stop nothing more is said.
    if (m_stopped || m_failedDevices.contains(device))
        return;
    m_failedDevices << device;
    // A minimized window would keep the sheet out of sight.
    window()->showNormal();
    beginAlertSheet(TavrinAlertFactory::sourceFailedAlert(device, true), {});
}

void PersistentRecorderViewController::showErrorDialog(std::function<void()> completion)
{
    // The recording must not go on behind the sheet. With User as the reason, neither a wake nor a
    // returning session resumes it.
    if (!isPaused())
        togglePause(PauseReason::User);
    // The countdown may run out while the sheet is open; without its callback it then starts
    // nothing.
    if (m_countdownController)
        m_countdownController->completion = nullptr;
    beginAlertSheet(TavrinAlertFactory::diskErrorLevelAlert(), [completion = std::move(completion)](int) {
        if (completion)
            completion();
    });
}

void PersistentRecorderViewController::beginAlertSheet(std::unique_ptr<TavrinAlert> alert,
                                                       std::function<void(int)> completion)
{
    // Without a window the alert is discarded and the completion never runs, so a caller cannot
    // count on being answered.
    if (!window())
        return;
    // Ownership passes from the unique_ptr to the window, and closing the sheet deletes it.
    TavrinAlert* sheet = alert.release();
    // The flags are passed again because setParent without them would turn the dialog into a plain
    // child widget inside the window.
    sheet->setParent(window(), sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to this controller: if it goes while the sheet is open, the completion is not called on
    // a dead object.
    connect(sheet, &QMessageBox::finished, this, [sheet, completion = std::move(completion)] {
        if (completion)
            completion(sheet->response());
    });
    // Returns at once, so code after a call to beginAlertSheet runs before the presenter has
    // answered.
    sheet->open();
}

void PersistentRecorderViewController::stop()
{
    if (m_stopped)
        return;
    // Set before anything is closed, so that a call arriving during the shutdown returns at once.
    // The delayed test start, stopAndTell and recorderSourceFailed check it too.
    m_stopped = true;
    // Read before finishRecording closes the segment, as it helps decide below which window
    // follows.
    const double duration = m_recordingHandler ? m_recordingHandler->recorder().duration() : 0.0;
    finishRecording();
    // The earlier segments count too: a segment begun just before the stop
    // (a display change) holds next to nothing.
    if (duration > 0 || m_presentation->durationInMilliseconds() > 0) {
        WindowManager::sharedManager().showPostRecorder(m_presentation);
        return;
    }
    // Nothing was recorded, perhaps because the countdown was still running. Its windows go, and
    // its callback is cleared so that it cannot start a recording after the stop.
    if (m_countdownController) {
        m_countdownController->closeWindows();
        m_countdownController->completion = nullptr;
    }
    WindowManager::sharedManager().showPreRecorder();
}

// Called from stop, the destructor, the quit answer and the termination notice, so several calls
// may follow one another. The check on the recorder's state lets a call with nothing open return
// after the clock, badge and monitoring are off.
void PersistentRecorderViewController::finishRecording()
{
    DockTile::shared().setBadgeLabel({});
    m_timer.stop();
    m_lostAudioMonitor->currentAudioMonitor().stopMonitoring();
    // A paused recorder holds its files open too.
    if (!m_recordingHandler || !(m_recordingHandler->recorder().recorder().isRecording() || isPaused()))
        return;
    m_recordingHandler->recorder().stopRecording();
    // The movie's properties can be taken from the file once stopRecording has closed it. The cast
    // gives null when there is no screen file or it is of another type, and the step is then
    // skipped.
    if (auto movie = std::dynamic_pointer_cast<TavrinMediaFile>(m_presentation->currentScreenFile()))
        movie->refreshVideoPropertiesFromMovie();
}

void PersistentRecorderViewController::applicationShouldTerminate()
{
    // A minimized window still counts as visible in Qt, so the question is also asked while
    // recording on a single screen.
    if (!window()->isVisible())
        return;
    const auto alert = TavrinAlertFactory::quitWarningDuringRecording();
    const QPointer<PersistentRecorderViewController> self(this);
    // Not a dialog of the window: the window may go while the alert is open,
    // and would take the alert with it.
    const int response = alert->runModal();
    // The recording ended and its window went while the alert was open (a
    // test recording's time ran out): the answer has no recording to act on.
    if (!self) {
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        return;
    }
    switch (response) {
    case Quit:
        // The files are closed before they are deleted, and the application is told it may end
        // once both steps are done.
        finishRecording();
        m_presentation->deleteAllFilesFromDisk();
        AppDelegate::shared().replyToApplicationShouldTerminate(true);
        break;
    case StopRecording:
        // The termination is called off first, since the review window that stop opens needs the
        // application to keep running.
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        stop();
        break;
    // Cancel and any unexpected response land here: the application stays and the recording is
    // left as it is.
    default:
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
    }
}
