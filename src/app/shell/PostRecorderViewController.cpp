/*
 * Plays back a finished recording, lets the user trim it, and submits, saves or discards it.
 * Submission is a chain: submit asks for a login where needed, performSubmit for missing details,
 * prepareForSubmit settles trim times, thumbnail and serialized recording, and submitPresentation
 * hands over to the service or the portable folder. Steps that wait for a sheet continue in
 * callbacks. m_isSubmitting marks a submission that a login may resume; m_handingOver turns away
 * submit and discard during the hand-over. Diagnostics are gathered in the background, and the
 * hand-over waits for them.
 */
#include "PostRecorderViewController.h"

#include "AppDelegate.h"
#include "AudioDeviceHelper.h"
#include "BackgroundWork.h"
#include "CompositionPlayer.h"
#include "Diagnostics.h"
#include "DisplayList.h"
#include "FileManager.h"
#include "FilePaths.h"
#include "HardwareDetector.h"
#include "ImageScaler.h"
#include "LoginManager.h"
#include "LoginSheetWatch.h"
#include "LoginStoryboard.h"
#include "MediaError.h"
#include "ModelHelper.h"
#include "MovieReader.h"
#include "NotificationCenter.h"
#include "PlaybackPreviewComposition.h"
#include "PlayerView.h"
#include "PresentationDetailsViewController.h"
#include "PresentationManager.h"
#include "ProgressViewController.h"
#include "PulseAudioConnection.h"
#include "RecordingPlistSerializer.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "SlowWork.h"
#include "Storyboard.h"
#include "SubmitNotificationController.h"
#include "TavrinAlertFactory.h"
#include "TavrinColors.h"
#include "TavrinError.h"
#include "TavrinMediaFile.h"
#include "USBRecorderManager.h"
#include "UploaderProviderFactory.h"
#include "VideoDeviceHelper.h"
#include "WindowManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// The images live in this static library's resources, which register only when asked.
static void loadPostRecorderResources()
{
    // This macro does not work inside a namespace, so the function stands at file scope, ahead of
    // the unnamed namespace.
    Q_INIT_RESOURCE(postrecorder);
}

namespace {

constexpr int trimSetupInterval = 100;
constexpr int trimSetupCutOff = 5000;
constexpr int submissionViewHeight = 250;
constexpr int testViewHeight = 50;
constexpr int thumbnailWidth = 320;
// Player times are counted in microseconds, while the presentation keeps its duration and trim
// times in milliseconds.
constexpr MediaTime microseconds = 1000000;

// One factory shared by all windows of this class. While it is empty, handOverToService takes its
// submitter from UploaderProviderFactory.
PostRecorderViewController::SubmissionFactory& submissionFactory()
{
    static PostRecorderViewController::SubmissionFactory factory;
    return factory;
}

// Shared in the same way; a check set here replaces the question to the server status provider in
// isConnected.
PostRecorderViewController::ConnectionCheck& connectionCheck()
{
    static PostRecorderViewController::ConnectionCheck check;
    return check;
}

bool portableMode()
{
    return USBRecorderManager::shared().USBMode();
}

QPushButton* button(const QString& title, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    made->setObjectName(name);
    made->setAccessibleName(title);
    made->setMinimumHeight(32);
    return made;
}

QString recordingCategory()
{
    return RevulyticsHelper::categoryText(RevulyticsHelper::Category::Recording);
}

void trackNumber(const QString& name, double value)
{
    // Nothing is sent unless sending is switched on and an instance exists; trackPlain keeps the
    // same rule for events without a value.
    RevulyticsHelper& helper = RevulyticsHelper::shared();
    if (helper.sendData() && helper.revulyticsInstance())
        helper.revulyticsInstance()->trackEventWithCategory(recordingCategory(), name, value, std::nullopt, false);
}

void trackPlain(const QString& name)
{
    RevulyticsHelper& helper = RevulyticsHelper::shared();
    if (helper.sendData() && helper.revulyticsInstance())
        helper.revulyticsInstance()->trackEventWithCategory(recordingCategory(), name, std::nullopt, false);
}

void trackHardware(const QString& name, const QString& text)
{
    RevulyticsHelper::shared().trackEvent(RevulyticsHelper::Category::Hardware, name, text);
}

QString resolutionText(const RecordingSettings& settings)
{
    // Empty when no screen was chosen or its frame is not known. A frame of 1920 by 1080 gives
    // "1920.0 x 1080.0".
    const std::optional<quint32> screen = settings.screen();
    const std::optional<QRect> frame = screen ? DisplayList::frameForRecording(*screen) : std::nullopt;
    if (!frame)
        return QStringLiteral("");
    return QStringLiteral("%1 x %2").arg(double(frame->width()), 0, 'f', 1).arg(double(frame->height()), 0, 'f', 1);
}

QString microphoneName(const QString& deviceID)
{
    const auto source = QVXCapture::PulseAudioConnection::shared().source(deviceID.toStdString());
    // Null, and not merely empty, when PulseAudio knows no such source; recordingRevulytics tests
    // for exactly that.
    return source ? QString::fromStdString(source->description) : QString();
}

TavrinFileList readableFiles(const TavrinFileList& files)
{
    QStringList paths;
    for (const TavrinFilePtr& file : files)
        paths << file->path();
    // All or nothing: if the check fails, the whole list is dropped, and setupPlayer then leaves
    // the player as it is.
    return FileManager().filePathsAreReadable(paths) ? files : TavrinFileList();
}

// Frame 0 of the movie, 320 pixels wide in the proportions of its first picture track.
QImage thumbnailOf(const QString& moviePath)
{
    media::MovieReader reader(moviePath.toStdString());
    const media::MovieTrack* track = reader.firstTrack(AVMEDIA_TYPE_VIDEO);
    const AVFrame* frame = reader.firstVideoFrame();
    if (!track || !frame || track->width <= 0 || track->height <= 0)
        throw media::MediaError("the movie has no picture");
    // 1920 by 1080 gives 320 * 1080 / 1920 = 180. A very flat picture can round to 0, as 1920 by 1
    // does, and is refused below.
    const int height = qRound(double(thumbnailWidth) * track->height / track->width);
    if (height <= 0)
        throw media::MediaError("the picture has no height");
    QImage image(thumbnailWidth, height, QImage::Format_RGB32);
    // Scales straight into the image's own memory. The row length is passed because rows may be
    // padded, and on a little-endian machine a 32-bit RGB pixel lies in memory as blue, green, red
    // and a fourth byte, which is the BGRA order named here.
    media::ImageScaler().scale(frame,
                               { image.bits(), uint32_t(image.width()), uint32_t(image.height()),
                                 uint32_t(image.bytesPerLine()) },
                               AV_PIX_FMT_BGRA);
    return image;
}

} // namespace

PostRecorderViewController::PostRecorderViewController(QWidget* parent)
    : ToolbarViewController(parent)
    , m_progressWindowTitle(tr("Submitting project"))
    , m_diagnostics(std::make_shared<DiagnosticsState>())
    , m_tavrinPresentation(ModelHelper::sharedHelper().tavrinPresentation())
{
    setObjectName(QStringLiteral("postRecorder"));
    loadPostRecorderResources();
    // The registry outlives this window, so a later window finds the segue there and does not
    // register it a second time.
    if (!Storyboard::hasSegue(QStringLiteral("titleAndProfileSegue")))
        Storyboard::registerSegue(QStringLiteral("titleAndProfileSegue"), StoryboardSegue::Kind::Sheet,
                                  [] { return new PresentationDetailsViewController; });
    if (!Storyboard::hasSegue(QStringLiteral("progressSegue")))
        Storyboard::registerSegue(QStringLiteral("progressSegue"), StoryboardSegue::Kind::Sheet,
                                  [] { return new ProgressViewController; });
    LoginStoryboard::registerSegues();
    // Runs after the presentation member is set, because the details view is given that
    // presentation while the views are built.
    setupUi();
}

PostRecorderViewController::~PostRecorderViewController() = default;

void PostRecorderViewController::setSubmissionFactory(SubmissionFactory factory)
{
    submissionFactory() = std::move(factory);
}

void PostRecorderViewController::setConnectionCheck(ConnectionCheck check)
{
    connectionCheck() = std::move(check);
}

bool PostRecorderViewController::isConnected()
{
    // The injected check wins when there is one; otherwise the status provider is asked on each
    // call, so the answer can change between two calls.
    if (connectionCheck())
        return connectionCheck()();
    return UploaderProviderFactory::serverStatusProvider()->isConnected();
}

void PostRecorderViewController::setTavrinPresentation(const TavrinPresentationPtr& presentation)
{
    m_tavrinPresentation = presentation;
    // The details view holds its own presentation, so both have to be changed together or the
    // fields would edit the previous recording.
    m_detailsViewController->setPresentation(presentation);
}

void PostRecorderViewController::setupUi()
{
    m_playerView = new PlayerView(this);
    m_playerView->setObjectName(QStringLiteral("playerView"));
    m_playerView->setAccessibleName(tr("Recording"));
    m_playerView->setMinimumSize(320, 180);
    // Both lower views are built here whatever the recording is; setupDetailsView later shows one
    // and hides the other.
    m_submissionView = makeSubmissionView();
    m_testView = makeTestView();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_playerView, 1);
    layout->addWidget(m_submissionView);
    layout->addWidget(m_testView);
    setMinimumSize(760, 460);
}

QWidget* PostRecorderViewController::makeSubmissionView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("submissionView"));
    m_detailsViewController = new PresentationDetailsViewController(view);
    m_detailsViewController->setParentType(DetailsViewParentType::PostRecorder);
    m_detailsViewController->setPresentation(m_tavrinPresentation);
    m_trimButton = button(tr("Trim"), QStringLiteral("trimButton"), view);
    // A click checks the button before its handler runs, so it stays pressed during trimming until
    // updateButtonsForTrimming releases it.
    m_trimButton->setCheckable(true);
    m_discardButton = button(tr("Discard"), QStringLiteral("discardButton"), view);
    m_submitButton = button(tr("Submit"), QStringLiteral("submitButton"), view);
    m_submitButton->setDefault(true);
    m_submitButton->setIconSize(QSize(24, 24));
    m_webcamHackLabel = new QLabel(tr("Preparing the trim view. On this computer it can take a few seconds."), view);
    m_webcamHackLabel->setObjectName(QStringLiteral("webcamHackLabel"));
    m_webcamHackLabel->setWordWrap(true);
    // Shown only on the slow path of prepareAndDisplayTrim, while the rebuilt player is getting
    // ready.
    m_webcamHackLabel->hide();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_trimButton);
    buttons->addWidget(m_webcamHackLabel);
    buttons->addStretch();
    buttons->addWidget(m_discardButton);
    buttons->addWidget(m_submitButton);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detailsViewController, 1);
    layout->addLayout(buttons);
    m_webcamHackLabel->setFixedWidth(180);
    connect(m_trimButton, &QPushButton::clicked, this, &PostRecorderViewController::trimPressed);
    connect(m_discardButton, &QPushButton::clicked, this, &PostRecorderViewController::discard);
    connect(m_submitButton, &QPushButton::clicked, this, &PostRecorderViewController::submit);
    return view;
}

QWidget* PostRecorderViewController::makeTestView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("testView"));
    auto* text = new QLabel(tr("This is a test recording. It is played back only and never submitted."), view);
    text->setObjectName(QStringLiteral("testRecordingText"));
    auto* close = button(tr("Close"), QStringLiteral("testRecordingCloseButton"), view);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(text, 1);
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, &PostRecorderViewController::testRecordingClose);
    return view;
}

// Loaded when first shown, so that the presentation handed to the window is the one reported.
void PostRecorderViewController::viewDidLoad()
{
    // Started as the window appears, so that the diagnostics are often ready by the time the user
    // submits; submitPresentation waits for them if not.
    setDiagnosticInformation();
    m_playerView->setControlsStyle(PlayerView::ControlsStyle::Floating);
    QPalette background = palette();
    background.setColor(QPalette::Window, TavrinColors::mainBackground());
    setPalette(background);
    setAutoFillBackground(true);
    updateSubmitButtonAsset();
    recordingRevulytics();
}

void PostRecorderViewController::viewWillAppear()
{
    ToolbarViewController::viewWillAppear();
    viewDidLoad();
    // The player is built with the camera picture; prepareAndDisplayTrim may rebuild it without.
    setupPlayer(true);
    setupDetailsView();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The connections are kept so that hideEvent can undo them. A window hidden and shown again
    // would otherwise answer each notification twice.
    m_observations << connect(&center, &NotificationCenter::notification, this, [this](const QString& name) {
        if (name == shouldTerminateNotification)
            applicationShouldTerminate();
    });
    // Queued: the login sheet that posts it is still closing.
    m_observations << connect(
        &center, &NotificationCenter::notification, this,
        [this](const QString& name) {
            if (name == loginNotification)
                loginStateChanged();
        },
        Qt::QueuedConnection);
}

void PostRecorderViewController::hideEvent(QHideEvent* event)
{
    ToolbarViewController::hideEvent(event);
    // A spontaneous event comes from the window system, for example when the window is minimized.
    // The window is still in use then and has to keep hearing about quitting and logins.
    if (event->spontaneous())
        return;
    for (const QMetaObject::Connection& observation : std::as_const(m_observations))
        disconnect(observation);
    m_observations.clear();
}

void PostRecorderViewController::setDiagnosticInformation()
{
    // Held weakly so that the job does not keep the state alive: once the window is gone, a job
    // that has not begun finds it expired and skips the work.
    const std::weak_ptr<DiagnosticsState> state = m_diagnostics;
    // Held strongly, because the job writes into the presentation from its own thread, possibly
    // after the window has moved on to another one.
    const TavrinPresentationPtr presentation = m_tavrinPresentation;
    BackgroundWork::start(
        [state, presentation] {
            if (state.expired())
                return;
            const SlowWork span("diagnostics of a recording");
            const QString endpoint = UploaderProviderFactory::serverStatusProvider()->currentServerUrl();
            presentation->setDiagnostics(
                Diagnostics::diagnosticInformation(endpoint.isEmpty() ? std::nullopt : std::optional(endpoint)));
            // Set last, after the diagnostics are stored, since submitPresentation takes this flag
            // as leave to hand the presentation over.
            if (const std::shared_ptr<DiagnosticsState> alive = state.lock())
                alive->done = true;
        });
}

void PostRecorderViewController::setupPlayer(bool showPictureInPicture)
{
    const TavrinFileList screenFiles = readableFiles(m_tavrinPresentation->screenFiles());
    // Without readable screen files the player view keeps whatever it had, and the rest of the
    // window still works.
    if (screenFiles.empty())
        return;
    const TavrinFileList cameraFiles = m_tavrinPresentation->cameraFiles();
    const PlaybackPreviewComposition composition(screenFiles,
                                                 cameraFiles.empty() ? std::nullopt : std::optional(cameraFiles));
    std::optional<VideoComposition> videoComposition;
    // The video composition lays the camera over the screen. It is left out when there is no
    // camera or the caller wants the plain picture for trimming.
    if (!cameraFiles.empty() && showPictureInPicture)
        videoComposition = composition.videoComposition();
    m_playerView->setPlayer(new CompositionPlayer(composition.composition(), videoComposition));
}

void PostRecorderViewController::setupDetailsView()
{
    const bool test = m_tavrinPresentation->isTest();
    m_testView->setVisible(test);
    m_submissionView->setVisible(!test);
    // Only the visible view gets its height fixed: 50 for a test recording, 250 for one that can
    // be submitted.
    if (test)
        m_testView->setFixedHeight(testViewHeight);
    else
        m_submissionView->setFixedHeight(submissionViewHeight);
}

void PostRecorderViewController::updateSubmitButtonAsset()
{
    const bool portable = portableMode();
    // Portable mode is tested first, so no server is asked about when the recording goes to a
    // folder anyway.
    const bool connected = portable || isConnected();
    m_submitButtonImageName = portable ? QStringLiteral("portableSave")
                              : connected ? QStringLiteral("Submit")
                                          : QStringLiteral("offlineSave");
    m_submitButton->setIcon(QIcon(QStringLiteral(":/postrecorder/%1.png").arg(m_submitButtonImageName)));
    // Three states share two titles: connected reads Submit, while portable and offline both read
    // Save and differ in their icon.
    const QString title = !portable && connected ? tr("Submit") : tr("Save");
    m_submitButton->setText(title);
    m_submitButton->setAccessibleName(title);
}

void PostRecorderViewController::prepare(StoryboardSegue& segue, QObject* sender)
{
    ToolbarViewController::prepare(segue, sender);
    // This sheet edits the same presentation as the view in the window, so the view's fields are
    // refreshed from it when the sheet completes, whatever the answer was.
    if (auto* details = qobject_cast<PresentationDetailsViewController*>(segue.destinationController())) {
        details->setParentType(DetailsViewParentType::PostRecorderSubmit);
        details->setPresentation(m_tavrinPresentation);
        const QPointer<PostRecorderViewController> self(this);
        details->setCompletion([self](bool ok) {
            if (!self)
                return;
            self->m_detailsViewController->updateTextFields();
            self->m_detailsViewController->updateProfilesView();
            self->m_detailsViewController->updateSelectedProfiles();
            // Once the sheet has closed, so the next sheet has the window to itself.
            if (ok)
                QTimer::singleShot(0, self, &PostRecorderViewController::performSubmit);
        });
    }
    if (auto* progress = qobject_cast<ProgressViewController*>(segue.destinationController())) {
        // Remembered so that dismissProgress can close the sheet when the answer arrives. The
        // title is copied here, so it has to be set before the segue is performed.
        m_progressViewController = progress;
        progress->titleLabel()->setText(m_progressWindowTitle);
    }
}

void PostRecorderViewController::trimPressed()
{
    // Both buttons stay off until updateButtonsForTrimming(false), so each path that ends or gives
    // up trimming has to reach that call.
    m_submitButton->setEnabled(false);
    m_trimButton->setEnabled(false);
    prepareAndDisplayTrim();
}

void PostRecorderViewController::prepareAndDisplayTrim()
{
    // The slow path needs all three: at least two screen files, a camera, and a computer model on
    // the list. Every other recording makes one attempt with the player it already has.
    const bool oldComputer
        = HardwareDetector::oldComputerBlacklist().contains(HardwareDetector::hardwareBySysName("hw.model"));
    if (!(m_tavrinPresentation->screenFiles().size() >= 2 && !m_tavrinPresentation->cameraFiles().empty()
          && oldComputer)) {
        // A player not ready at the one attempt would leave the buttons dead.
        if (!m_playerView->isReadyForDisplay())
            return updateButtonsForTrimming(false);
        return showTrimUI();
    }
    // Rebuilds the player without the camera picture; the new player needs time to become ready,
    // hence the label and the polling below.
    setupPlayer(false);
    m_webcamHackLabel->show();
    stopPlayerSetupTimer();
    m_playerSetupTimer = new QTimer(this);
    m_playerSetupTimer->setInterval(trimSetupInterval);
    // showTrimUI returns at once while the player is not ready, so each tick is another attempt:
    // every 100 ms, about 50 of them before the cut-off at 5000 ms.
    connect(m_playerSetupTimer, &QTimer::timeout, this, &PostRecorderViewController::showTrimUI);
    m_playerSetupTimer->start();
    // Bound to the timer: a trim view that opened in time stopped it, and this with it.
    QTimer::singleShot(trimSetupCutOff, m_playerSetupTimer, [this] {
        stopPlayerSetupTimer();
        m_webcamHackLabel->hide();
        if (!m_playerView->isTrimming())
            updateButtonsForTrimming(false);
    });
}

void PostRecorderViewController::showTrimUI()
{
    if (!m_playerView->isReadyForDisplay())
        return;
    // Stopped before trimming is started, so that a further tick cannot begin it a second time.
    stopPlayerSetupTimer();
    m_webcamHackLabel->hide();
    // Runs on the next turn of the event loop, so whether trimming can begin is asked again there;
    // a refusal gives the buttons back.
    QTimer::singleShot(0, this, [this] {
        if (!m_playerView->canBeginTrimming())
            return updateButtonsForTrimming(false);
        const QPointer<PostRecorderViewController> self(this);
        m_playerView->beginTrimming([self](PlayerView::TrimResult result) {
            if (!self)
                return;
            // A completed trim is reported once for this window, however often the user trims; a
            // cancelled one is not reported.
            if (result == PlayerView::TrimResult::OK && !self->m_hasReportedTrim) {
                self->m_hasReportedTrim = true;
                trackPlain(QStringLiteral("Trimmed"));
            }
            self->updateButtonsForTrimming(false);
        });
    });
}

// Stopped at once, deleted later: this may run inside the timer's own signal.
void PostRecorderViewController::stopPlayerSetupTimer()
{
    if (!m_playerSetupTimer)
        return;
    m_playerSetupTimer->stop();
    m_playerSetupTimer->deleteLater();
    m_playerSetupTimer = nullptr;
}

void PostRecorderViewController::updateButtonsForTrimming(bool isTrimming)
{
    m_submitButton->setEnabled(!isTrimming);
    m_trimButton->setEnabled(!isTrimming);
    if (!isTrimming)
        m_trimButton->setChecked(false);
}

std::pair<MediaTime, MediaTime> PostRecorderViewController::trimmedTimes() const
{
    const CompositionPlayer* player = m_playerView->player();
    // Both ends have to be set for the trim to count. Otherwise the whole recording is used,
    // converted to microseconds: 90000 ms gives 0 to 90000000.
    if (player && player->reversePlaybackEndTime() && player->forwardPlaybackEndTime())
        return { *player->reversePlaybackEndTime(), *player->forwardPlaybackEndTime() };
    return { 0, MediaTime(m_tavrinPresentation->durationInMilliseconds()) * 1000 };
}

void PostRecorderViewController::submit()
{
    // The hand-over keeps the event loop running, so another click can arrive in the middle of it
    // and has to be ignored.
    if (m_handingOver)
        return;
    // Set before the login sheet opens, because loginStateChanged continues the submission only
    // while this is set.
    m_isSubmitting = true;
    if (!LoginManager::shared().loggedInPresenter() && !portableMode()) {
        // If the sheet closes without a login, the mark is taken back, so that a later login made
        // for another reason does not submit the recording.
        whenLoginSheetClosesWithoutLogin(performSegue(QStringLiteral("loginSegue"), this), this, [this] {
            if (!m_handingOver)
                m_isSubmitting = false;
        });
        return;
    }
    performSubmit();
}

void PostRecorderViewController::loginStateChanged()
{
    // Three conditions keep this to a submission that waits for a login: one was asked for, its
    // hand-over has not begun, and somebody is now logged in.
    if (m_isSubmitting && !m_handingOver && LoginManager::shared().loggedInPresenter())
        performSubmit();
}

bool PostRecorderViewController::titleEmpty() const
{
    return m_tavrinPresentation->title().isEmpty();
}

bool PostRecorderViewController::presenterEmpty() const
{
    return m_tavrinPresentation->presenterName().isEmpty();
}

void PostRecorderViewController::performSubmit()
{
    const bool portable = portableMode();
    // A title is needed in both modes, a presenter name in portable mode and a profile otherwise.
    // The sheet asks for what is missing, and when accepted it leads back here, where everything
    // is checked again.
    if (titleEmpty() || (portable && presenterEmpty()) || (!portable && m_tavrinPresentation->profileId().isEmpty())) {
        performSegue(QStringLiteral("titleAndProfileSegue"), this);
        return;
    }
    // Done before prepareForSubmit, which writes the recording out and so should find the
    // refreshed properties.
    refreshVideoProperties();
    const QPointer<PostRecorderViewController> self(this);
    prepareForSubmit([self] {
        if (!self)
            return;
        self->submitPresentation();
        self->m_isSubmitting = false;
    });
}

void PostRecorderViewController::refreshVideoProperties()
{
    for (const TavrinFilePtr& file : m_tavrinPresentation->files())
        if (auto* media = dynamic_cast<TavrinMediaFile*>(file.get()))
            media->refreshVideoPropertiesFromMovie();
}

void PostRecorderViewController::prepareForSubmit(std::function<void()> completion)
{
    const QPointer<PostRecorderViewController> self(this);
    // The rest waits for the trim times, which may need an answer from the user. The order inside
    // matters: the trim times and the thumbnail are in place before serializePresentation writes
    // the presentation.
    validateAndSetTrimmedTimes([self, completion = std::move(completion)] {
        if (!self)
            return;
        self->createAndSetThumbnail();
        self->serializePresentation();
        self->revulyticsForSubmit();
        completion();
    });
}

void PostRecorderViewController::validateAndSetTrimmedTimes(std::function<void()> completion)
{
    const auto [start, end] = trimmedTimes();
    using Seconds = TavrinAlertFactory::MediaTime;
    const Seconds original(double(m_tavrinPresentation->durationInMilliseconds()) / 1000.0);
    // Converts microseconds to seconds. A 60000 ms recording trimmed from 10000000 to 12500000
    // compares an original of 60.0 s with 2.5 s.
    const Seconds trimmed(double(end - start) / microseconds);
    std::unique_ptr<TavrinAlert> alert = TavrinAlertFactory::smallTrimAlert(original, trimmed);
    // No alert means the trimmed length needs no question, and the completion runs before this
    // method returns.
    if (!alert) {
        storeTrimmedTimes(start, end);
        return completion();
    }
    const QPointer<PostRecorderViewController> self(this);
    // Copied by name: clang before 16 cannot capture a structured binding.
    beginAlertSheet(std::move(alert),
                    [self, start = start, end = end, completion = std::move(completion)](int response) {
                        // Only the second button goes on. Any other answer ends this attempt with
                        // the trim times not stored and the completion not run.
                        if (!self || response != TavrinAlert::kFirstButtonReturn + 1)
                            return;
                        self->storeTrimmedTimes(start, end);
                        completion();
                    });
}

void PostRecorderViewController::storeTrimmedTimes(MediaTime start, MediaTime end)
{
    // Whole milliseconds are kept and the remainder is cut off: 1500999 becomes 1500.
    m_tavrinPresentation->setStartTrimTime(quint64(start / 1000));
    m_tavrinPresentation->setEndTrimTime(quint64(end / 1000));
}

void PostRecorderViewController::submitPresentation()
{
    // Set before the wait below, which runs the event loop, so that Submit and Discard do nothing
    // meanwhile.
    m_handingOver = true;
    const QPointer<PostRecorderViewController> self(this);
    // Waits in slices of 100 ms, so the window keeps painting and responding. The window can be
    // destroyed during a slice, so the pointer is tested before the flag is read again.
    while (!m_diagnostics->done) {
        QEventLoop slice;
        QTimer::singleShot(100, &slice, &QEventLoop::quit);
        slice.exec();
        if (!self)
            return;
    }
    if (portableMode())
        return saveToPortableFolder();
    handOverToService();
}

void PostRecorderViewController::saveToPortableFolder()
{
    // Changed before the segue at the end, since prepare copies the title into the progress sheet.
    m_progressWindowTitle = tr("Saving project");
    const QPointer<PostRecorderViewController> self(this);
    PresentationManager().addUSBPresentation(m_tavrinPresentation, [self](bool saved) {
        if (!self)
            return;
        // Cleared whether or not the save worked, so that after a failure the user can submit
        // again or discard.
        self->m_handingOver = false;
        self->dismissProgress();
        // The recording is discarded only after the user closes the alert that confirms the save;
        // after a failed save it is kept.
        if (saved)
            return self->beginAlertSheet(TavrinAlertFactory::successfullySavedAlert(), [self](int) {
                if (self)
                    self->discardPresentation();
            });
        self->showFailedSubmissionAlert(
            TavrinError(QString(), 0, { { TavrinLocalizedDescriptionKey, tr("Error saving project") } }));
    });
    performSegue(QStringLiteral("progressSegue"), this);
}

void PostRecorderViewController::handOverToService()
{
    // Asked again here because the login may have ended while the diagnostics were awaited.
    // Without a presenter the hand-over is called off and the buttons respond again.
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    if (!presenter) {
        m_handingOver = false;
        return;
    }
    const std::unique_ptr<PresentationSubmissionProtocol> submitter
        = submissionFactory() ? submissionFactory()() : UploaderProviderFactory::presentationSubmission();
    const QPointer<PostRecorderViewController> self(this);
    submitter->uploadPresentation(
        *m_tavrinPresentation, *presenter, false, [self](bool success, const std::optional<TavrinError>& error) {
            // The answer may come on another thread. Going through the application object brings
            // it to the main thread, where the window can be tested and its widgets touched.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, success, error] {
                if (self)
                    self->submissionAnswered(success, error);
            });
        });
    performSegue(QStringLiteral("progressSegue"), this);
}

void PostRecorderViewController::submissionAnswered(bool success, const std::optional<TavrinError>& error)
{
    m_handingOver = false;
    dismissProgress();
    // The service can accept a recording while the server is out of reach. The submitted
    // notification is therefore kept for a live connection, and the offline alert covers the other
    // success. A refusal leaves the recording in place for another try.
    if (success && isConnected()) {
        SubmitNotificationController::presentationWasSubmitted(*m_tavrinPresentation);
        return discardPresentation();
    }
    const QPointer<PostRecorderViewController> self(this);
    if (success)
        return showOfflineSubmitAlert([self] {
            if (self)
                self->discardPresentation();
        });
    if (error)
        showFailedSubmissionAlert(*error);
}

void PostRecorderViewController::dismissProgress()
{
    // Tests the pointer first, since there may be no progress sheet to close.
    if (m_progressViewController)
        m_progressViewController->dismiss();
}

void PostRecorderViewController::createAndSetThumbnail()
{
    const FileReservation reserved = FileManager().reserveFileInsideFolder(FilePaths::capturingDirectory(), "png");
    // No thumbnail is no reason to stop: without a reserved name, or after an error below, the
    // submission goes on and an earlier thumbnail stays in place.
    if (!reserved)
        return;
    const QString& path = reserved.path();
    const TavrinFileList screenFiles = m_tavrinPresentation->screenFiles();
    try {
        if (screenFiles.empty())
            throw media::MediaError("the recording has no screen file");
        QFile file;
        // Writes through the descriptor that reserved the name. DontCloseHandle leaves closing it
        // to the reservation, which still holds it.
        if (!file.open(reserved.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
            || !thumbnailOf(screenFiles.front()->path()).save(&file, "PNG"))
            throw media::MediaError("the picture could not be written to " + path.toStdString());
    } catch (const media::MediaError& error) {
        std::printf("error making thumbnail: %s\n", error.what());
        std::fflush(stdout);
        // The reserved name would otherwise stay behind as an empty file.
        QFile::remove(path);
        return;
    }
    // A retry after a refused submission replaces the picture it made rather than adding one.
    if (const TavrinFilePtr previous = m_tavrinPresentation->thumbnailFile()) {
        // Reached only after the new picture has been written, so a failure above does not cost
        // the presentation its old one.
        m_tavrinPresentation->removeFile(previous);
        QFile::remove(previous->path());
    }
    // Inserted at the front, ahead of the recorded files.
    m_tavrinPresentation->insertFile(TavrinFile::create(path, TavrinFileTypeThumbnail), 0);
}

void PostRecorderViewController::serializePresentation()
{
    // Without a session folder there is nowhere to write, and nothing is written.
    if (const std::optional<QUrl> session = FilePaths::recordingSessionUrl())
        RecordingPlistSerializer::writeRecording(*m_tavrinPresentation, *session);
}

void PostRecorderViewController::recordingRevulytics()
{
    // Test recordings are left out of the usage figures altogether.
    if (m_tavrinPresentation->isTest())
        return;
    const RecordingSettingsPtr settings = ModelHelper::sharedHelper().recordingSettings();
    RevulyticsHelper& helper = RevulyticsHelper::shared();
    trackNumber(QStringLiteral("Length(seconds)"), double(m_tavrinPresentation->durationInMilliseconds()) / 1000.0);
    helper.trackEvent(RevulyticsHelper::Category::Recording, QStringLiteral("Resolution"), resolutionText(*settings));
    if (settings->isCameraEnabled()) {
        trackPlain(QStringLiteral("Webcam recorded"));
        if (const std::optional<QString> name = VideoDeviceHelper::deviceName(settings->cameraId()))
            trackHardware(QStringLiteral("Webcam name"), *name);
    }
    if (settings->isSystemAudioEnabled())
        trackPlain(QStringLiteral("System audio recorded"));
    // The settings tell whether a microphone was recorded; the name is looked up from the current
    // input device and is left out when PulseAudio has no such source.
    if (!settings->audioDeviceID().isEmpty()) {
        trackPlain(QStringLiteral("Microphone recorded"));
        const QString name = microphoneName(AudioDeviceHelper::currentInputDeviceID());
        if (!name.isNull())
            trackHardware(QStringLiteral("Microphone name"), name);
    }
    helper.trackPauseEvent();
}

void PostRecorderViewController::revulyticsForSubmit()
{
    // A null text was not set and is not reported, while an empty one that was set is reported
    // with length 0.
    if (!m_tavrinPresentation->title().isNull())
        trackNumber(QStringLiteral("Title length"), double(m_tavrinPresentation->title().size()));
    if (!m_tavrinPresentation->presentationDescription().isNull())
        trackNumber(QStringLiteral("Description length"),
                    double(m_tavrinPresentation->presentationDescription().size()));
}

void PostRecorderViewController::showFailedSubmissionAlert(const TavrinError& error)
{
    auto alert = std::make_unique<TavrinAlert>();
    alert->setIcon(QMessageBox::Critical);
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeTextIfAny(error.localizedRecoverySuggestion());
    // No completion is passed: closing this alert changes nothing, and the recording stays open
    // for another try.
    beginAlertSheet(std::move(alert), nullptr);
}

void PostRecorderViewController::showOfflineSubmitAlert(std::function<void()> completion)
{
    beginAlertSheet(TavrinAlertFactory::offlineSubmitAlert(), [completion = std::move(completion)](int) {
        completion();
    });
}

void PostRecorderViewController::beginAlertSheet(std::unique_ptr<TavrinAlert> alert,
                                                 std::function<void(int)> completion)
{
    // Ownership leaves the unique pointer here; from now on the sheet deletes itself when it
    // closes.
    TavrinAlert* sheet = alert.release();
    // The flags are passed along because setParent with a parent alone would clear them and turn
    // the dialog into a plain child widget.
    sheet->setParent(window(), sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (completion)
        connect(sheet, &QDialog::finished, this,
                [sheet, completion = std::move(completion)] { completion(sheet->response()); });
    // Returns at once, unlike runModal, so whatever depends on the answer belongs in the
    // completion.
    sheet->open();
}

void PostRecorderViewController::pausePlayer()
{
    if (CompositionPlayer* player = m_playerView->player())
        player->pause();
}

void PostRecorderViewController::discard()
{
    // The files may not be deleted while they are being handed over.
    if (m_handingOver)
        return;
    pausePlayer();
    const QPointer<PostRecorderViewController> self(this);
    beginAlertSheet(TavrinAlertFactory::discardAlert(), [self](int response) {
        // The second button confirms; any other answer leaves the recording as it was, with
        // playback paused.
        if (!self || response != TavrinAlert::kFirstButtonReturn + 1)
            return;
        trackPlain(QStringLiteral("Recording discarded"));
        self->discardPresentation();
    });
}

void PostRecorderViewController::testRecordingClose()
{
    // A test recording is thrown away without asking.
    pausePlayer();
    discardPresentation();
}

void PostRecorderViewController::discardPresentation()
{
    // Takes the files of the recording session along with the recording itself; quitting calls
    // deleteAllFilesFromDisk instead.
    m_tavrinPresentation->deleteAllFilesFromDiskIncludingRecordingSession(true);
    // A discarded recording is replaced in the shared model by a fresh presentation, so the next
    // one does not inherit its title or files. After a test the model is left as it is.
    if (!m_tavrinPresentation->isTest())
        ModelHelper::sharedHelper().setTavrinPresentation(TavrinPresentation::create());
    WindowManager::sharedManager().showPreRecorder();
}

void PostRecorderViewController::applicationShouldTerminate()
{
    // A window that is not on screen gives no reply and leaves the question to others.
    if (!window()->isVisible())
        return;
    const auto alert = TavrinAlertFactory::quitPostRecorderAlert();
    const QPointer<PostRecorderViewController> self(this);
    // Not a dialog of the window: the window may go while the alert is open,
    // and would take the alert with it.
    const int response = alert->runModal();
    // The window went while the alert was open: the answer has nothing to act on.
    if (!self) {
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        return;
    }
    // The first button keeps the application open and brings the window back. Any other answer
    // deletes the recording's files before the reply lets the application end.
    if (response == TavrinAlert::kFirstButtonReturn) {
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        window()->show();
        return;
    }
    m_tavrinPresentation->deleteAllFilesFromDisk();
    AppDelegate::shared().replyToApplicationShouldTerminate(true);
}
