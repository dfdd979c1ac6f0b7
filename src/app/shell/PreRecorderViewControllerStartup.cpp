// The pre-recorder's start-up steps, apart from its recording controls: the
// microphone, the first connection, analytics, the cached login and the
// recording a crash interrupted.
#include "PreRecorderViewController.h"

#include "AudioDeviceHelper.h"
#include "DisplayList.h"
#include "FederatedLoginCache.h"
#include "InitialLoadViewController.h"
#include "ModelHelper.h"
#include "Preferences.h"
#include "PresentationDetailsViewController.h"
#include "ProgressIndicator.h"
#include "ProgressViewController.h"
#include "PropertyList.h"
#include "RecordingSettings.h"
#include "RecordingSettingsPlistSerializer.h"
#include "RevulyticsHelper.h"
#include "Storyboard.h"
#include "SystemPermissions.h"
#include "TavrinColors.h"
#include "TavrinAlertFactory.h"
#include "TavrinMediaFile.h"
#include "TavrinPresentation.h"
#include "USBRecorderManager.h"
#include "UpdateChecker.h"
#include "WindowManager.h"

#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace {

// A widget's palette comes back as a copy, so the changed copy has to be set again. Starting from
// the widget's own palette keeps its other roles as they were.
void setPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// White titles need a dark face to be read on.
void giveWhiteTitle(QPushButton* button)
{
    setPaletteColour(button, QPalette::Button, TavrinColors::darkBackground());
    setPaletteColour(button, QPalette::ButtonText, Qt::white);
}

} // namespace

// Each request made here is answered through a callback or a delegate, so the view can appear
// before the microphone or the update answer has arrived.
void PreRecorderViewController::viewDidLoad()
{
    setPaletteColour(this, QPalette::Window, TavrinColors::mainBackground());
    setAutoFillBackground(true);
    SystemPermissions::requestMicrophonePermission(
        [self = QPointer(this)](bool granted) {
            // The answer may come after the controller is gone. The guarded pointer is null by
            // then and the answer is dropped.
            if (self)
                self->microphonePermissionAnswered(granted);
        });
    registerUpdateSegue();
    registerProgressSegue();
    // The delegate is set before the check starts, so the answer already has a receiver when it
    // comes.
    UpdateChecker::shared().setDelegate(this);
    UpdateChecker::shared().checkForUpdatesOnStartup();
}

// May run on any thread: only the buttons wait for the main one.
void PreRecorderViewController::microphonePermissionAnswered(bool granted)
{
    // Either answer replaces whatever device the settings held before. This happens on the thread
    // that delivers the answer.
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(
        granted ? AudioDeviceHelper::currentInputDeviceID() : QString());
    if (granted)
        return;
    // Queued to the controller's own thread, because widgets may only be touched on the main one.
    // The call is discarded if the controller is deleted before its turn.
    QMetaObject::invokeMethod(this, [this] {
        m_recordButton->setEnabled(false);
        m_testButton->setEnabled(false);
    }, Qt::QueuedConnection);
}

void PreRecorderViewController::registerProgressSegue()
{
    // Segues are registered by name for the whole process, so a second pre-recorder finds this one
    // already there and leaves it alone.
    if (!Storyboard::hasSegue(QStringLiteral("progressSegue")))
        Storyboard::registerSegue(QStringLiteral("progressSegue"), StoryboardSegue::Kind::Sheet,
                                  [] { return new ProgressViewController; });
}

// A recorder that never reached its server waits for it before analytics start.
void PreRecorderViewController::viewWillAppear()
{
    ToolbarViewController::viewWillAppear();
    giveWhiteTitle(m_recordButton);
    giveWhiteTitle(m_testButton);
    // Portable mode never waits for the server. On either path the cached login is attempted once;
    // the paths differ in whether analytics start now or when the initial load completes.
    if (!Preferences::sharedPreferences().hasContactedServer() && !USBRecorderManager::shared().USBMode()) {
        performInitialLoadSegue();
        FederatedLoginCache::attemptLogin();
        return;
    }
    startAnalytics();
    FederatedLoginCache::attemptLogin();
}

// A window of its own that goes with the pre-recorder's, so that no check outlives the program.
void PreRecorderViewController::performInitialLoadSegue()
{
    m_initialLoadViewController = new InitialLoadViewController(window());
    // The window flag keeps it a separate top-level window although it has a parent. The parent
    // still deletes it if it is open when the main window goes; otherwise closing it does.
    m_initialLoadViewController->setWindowFlags(Qt::Window);
    m_initialLoadViewController->setAttribute(Qt::WA_DeleteOnClose);
    // No object goes with the completion. startAnalytics works on the shared helper alone and
    // needs nothing from this controller.
    m_initialLoadViewController->setCompletion(&PreRecorderViewController::startAnalytics);
    m_initialLoadViewController->show();
}

// Nothing is started or counted unless sending data is allowed. The kit may be absent even then:
// its start is skipped, but the microphone count is still requested from the helper.
void PreRecorderViewController::startAnalytics()
{
    RevulyticsHelper& analytics = RevulyticsHelper::shared();
    if (!analytics.sendData())
        return;
    if (AnalyticsKit* kit = analytics.revulyticsInstance())
        kit->startWithSync(false);
    analytics.trackNumberOfMics();
}

void PreRecorderViewController::checkDisasterRecoveryStatus()
{
    // The flag belongs to the class and not to one controller, so a later pre-recorder in the same
    // run sees it too.
    if (DisasterRecoveryController::hasCheckedStatus)
        return;
    const DisasterRecoveryStatus status = DisasterRecoveryController::recoveryStatus();
    if (status != DisasterRecoveryStatus::noRecovery)
        showDisasterRecoveryAlert(status);
}

void PreRecorderViewController::beginAlertSheet(std::unique_ptr<TavrinAlert> alert, std::function<void(int)> completion)
{
    // With no visible window to hang from, the alert is destroyed unshown and the completion never
    // runs. Callers must therefore leave things in order without an answer.
    if (!isVisible())
        return;
    TavrinAlert::beginSheet(std::move(alert), window(), this, std::move(completion));
}

// Only Discard deletes: an unanswered question keeps every file for the next start.
void PreRecorderViewController::showDisasterRecoveryAlert(DisasterRecoveryStatus status)
{
    // Button 0 goes on with the recovery and button 1 discards it; another result changes nothing.
    // The status is captured by value, so the answer acts on the state the question was asked
    // about.
    beginAlertSheet(TavrinAlertFactory::disasterRecoveryAlert(), [this, status](int button) {
        if (button == 1) {
            m_disasterRecoveryController.deleteRecoveryFiles();
            return;
        }
        if (button != 0)
            return;
        const RevulyticsHelper& analytics = RevulyticsHelper::shared();
        if (analytics.sendData() && analytics.revulyticsInstance())
            analytics.revulyticsInstance()->trackEventWithCategory(
                RevulyticsHelper::categoryText(RevulyticsHelper::Category::Recording),
                QStringLiteral("DisasterRecovery"), std::nullopt, false);
        // Only an available backup needs the recovery run with its progress sheet. For the other
        // statuses the user is asked at once how to continue.
        if (status == DisasterRecoveryStatus::backupAvailable)
            performSegue(QStringLiteral("progressSegue"), this);
        else
            showDisasterRecoveryContinueAlert();
    });
}

void PreRecorderViewController::prepareRecoveryProgress(ProgressViewController& progress)
{
    // Recovery starts before its progress items are fetched below, so the sheet follows the items
    // of this run.
    m_disasterRecoveryController.startRecovery();
    progress.titleLabel()->setText(tr("Recovering the recording…"));
    // Set before monitoring is switched on, so that even a recovery that finishes at once finds
    // its completion in place. The sheet is held by a guarded pointer, as it may be closed
    // meanwhile.
    progress.setProgressCompletion(
        [this, sheet = QPointer(&progress)] { recoveryProgressCompleted(sheet); });
    progress.addProgressItems(m_disasterRecoveryController.progressItems());
    progress.progressIndicator()->setIndeterminate(false);
    progress.setMonitoringProgress(true);
    progress.updateProgress();
}

void PreRecorderViewController::recoveryProgressCompleted(ProgressViewController* progress)
{
    // The returned list names the originals that had to be kept. An empty list is the sign of
    // success, and it alone decides which alert follows.
    const QStringList kept = m_disasterRecoveryController.updateAndCleanPresentationFiles();
    // Put off to the next pass of the event loop, so the sheet is not dismissed while its own
    // completion is still running. The alert then opens after the sheet has been told to go.
    QTimer::singleShot(0, this, [this, sheet = QPointer(progress), kept] {
        if (sheet)
            sheet->dismiss();
        for (const TavrinFilePtr& file : ModelHelper::sharedHelper().tavrinPresentation()->files()) {
            // The cast gives null for files that are not media, which have no video properties to
            // refresh.
            if (const auto movie = std::dynamic_pointer_cast<TavrinMediaFile>(file))
                movie->refreshVideoPropertiesFromMovie();
        }
        if (kept.isEmpty())
            showDisasterRecoveryContinueAlert();
        else
            recoveryFailed(kept);
    });
}

// The originals stay where they were, so the question comes again at the next start.
void PreRecorderViewController::recoveryFailed(const QStringList& keptOriginals)
{
    auto alert = std::make_unique<TavrinAlert>();
    alert->setIcon(QMessageBox::Critical);
    alert->setMessageText(tr("The recording could not be recovered"));
    // The first file's folder stands for all of them: for /data/talk/screen.mp4 the text names
    // /data/talk. The list must not be empty, which the caller has checked.
    alert->setInformativeTextIfAny(
        tr("Its original files are kept in %1.").arg(QFileInfo(keptOriginals.first()).absolutePath()));
    alert->addButtonWithTitle(tr("OK"));
    beginAlertSheet(std::move(alert), [](int) {});
}

void PreRecorderViewController::showDisasterRecoveryContinueAlert()
{
    beginAlertSheet(TavrinAlertFactory::disasterRecoveryContinueAlert(), [this](int button) {
        // Button 0 resumes recording and button 1 opens the post-recorder; another result does
        // neither. The post-recorder is opened from a later event-loop pass and without a context
        // object, so it opens even if this controller is gone by then.
        if (button == 0)
            resumeRecoveredRecording();
        else if (button == 1)
            QTimer::singleShot(0, [] { WindowManager::sharedManager().showPostRecorder(); });
    });
}

// A settings file that cannot be read would count as empty and lose the choices made meanwhile.
void PreRecorderViewController::resumeRecoveredRecording()
{
    const RecordingSettingsPtr settings = ModelHelper::sharedHelper().recordingSettings();
    const std::optional<QUrl> file = RecordingSettingsPlistSerializer::recordingSettingsFileURL();
    // The dictionary read here is only a test that the file can be read. The serializer gets the
    // address and fills the shared settings object in place.
    if (file && PropertyList::readDictionary(file->toLocalFile()))
        RecordingSettingsPlistSerializer(*file).rehydrateRecordingSettings(*settings, DisplayList::displays());
    // The screen number is copied into the callback, so a later change to the settings does not
    // alter which display is previewed. Without a stored screen there is no preview.
    if (const std::optional<quint32> screen = settings->screen())
        QTimer::singleShot(0, this, [this, display = *screen] { showPreview(display); });
    // Runs whether or not the settings file could be read, so the fields are refreshed in both
    // cases.
    m_detailsViewController->updateTextFields();
}
