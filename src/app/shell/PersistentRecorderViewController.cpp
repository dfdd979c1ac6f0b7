/*
 * Records a presentation while its window is shown and offers pause and stop.
 * setTavrinPresentation has to come before the window appears, because it creates the
 * RecordingHandler that viewDidAppear starts. Stopping, quitting and destruction all go through
 * stopRecorder, which does nothing when no recording is running. A request to quit the application
 * is answered from the user's choice in an alert.
 */
#include "PersistentRecorderViewController.h"

#include "AppDelegate.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "RecordingHandler.h"
#include "TavrinAlertFactory.h"
#include "WindowManager.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Numbered on from the alert's first button, so the order here has to match the order of the
// alert's buttons.
enum QuitResponse { Cancel = TavrinAlert::kFirstButtonReturn, Quit, StopRecording };

} // namespace

PersistentRecorderViewController::PersistentRecorderViewController(QWidget* parent)
    : ViewController(parent)
    , m_pauseButton(new QPushButton(tr("Pause"), this))
{
    setObjectName(QStringLiteral("persistentRecorder"));
    auto* stopButton = new QPushButton(tr("Stop"), this);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setAccessibleName(tr("Stop"));
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pauseButton->setAccessibleName(tr("Pause"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pauseButton);
    layout->addWidget(stopButton);
    connect(m_pauseButton, &QPushButton::clicked, this, &PersistentRecorderViewController::togglePause);
    connect(stopButton, &QPushButton::clicked, this, &PersistentRecorderViewController::stopRecording);
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == shouldTerminateNotification)
                    applicationShouldTerminate();
            });
}

PersistentRecorderViewController::~PersistentRecorderViewController()
{
    // A window that goes in the middle of a recording still closes its movie.
    stopRecorder();
}

void PersistentRecorderViewController::setTavrinPresentation(const TavrinPresentationPtr& presentation)
{
    m_presentation = presentation;
    m_recordingHandler = std::make_unique<RecordingHandler>(presentation,
                                                            ModelHelper::sharedHelper().recordingSettings());
}

void PersistentRecorderViewController::viewDidAppear()
{
    // Without a presentation there is no handler, and the window appears without recording.
    if (m_recordingHandler)
        m_recordingHandler->startRecording();
}

void PersistentRecorderViewController::togglePause()
{
    if (!m_recordingHandler)
        return;
    TavrinRecorderInterface& recorder = m_recordingHandler->recorder();
    if (recorder.isPaused())
        recorder.resumeRecording();
    else
        recorder.pauseRecording();
    // The state is read back from the recorder after the call, so the button follows what the
    // recorder did and not what was asked.
    const QString title = recorder.isPaused() ? tr("Resume") : tr("Pause");
    m_pauseButton->setText(title);
    m_pauseButton->setAccessibleName(title);
}

void PersistentRecorderViewController::stopRecording()
{
    // The recorder stops first, because the post-recording window opens the recorded files.
    stopRecorder();
    WindowManager::sharedManager().showPostRecorder(m_presentation);
}

void PersistentRecorderViewController::stopRecorder()
{
    if (m_recordingHandler && m_recordingHandler->recorder().recorder().isRecording())
        m_recordingHandler->recorder().stopRecording();
}

void PersistentRecorderViewController::applicationShouldTerminate()
{
    // The notification also reaches a window that is not on screen, which leaves the question to
    // others.
    if (!window()->isVisible())
        return;
    const auto alert = TavrinAlertFactory::quitWarningDuringRecording();
    switch (alert->runModal()) {
    case Quit:
        // The recorder is stopped before its files are deleted, so that it is not still writing to
        // them.
        stopRecorder();
        if (m_presentation)
            m_presentation->deleteAllFilesFromDisk();
        AppDelegate::shared().replyToApplicationShouldTerminate(true);
        break;
    case StopRecording:
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
        stopRecording();
        break;
    // Cancel and any other answer keep the application open and the recording going.
    default:
        AppDelegate::shared().replyToApplicationShouldTerminate(false);
    }
}
