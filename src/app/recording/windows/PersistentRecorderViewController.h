#pragma once

#include "DiskMonitorViewController.h"
#include "DiskMonitorViewControllerDelegate.h"
#include "LostAudioDialogViewController.h"
#include "LostAudioLevelMonitorDelegate.h"
#include "TavrinPresentation.h"
#include "TavrinRecorderDelegate.h"
#include "TavrinRecorderInterface.h"
#include "ViewController.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class CountdownController;
class LostAudioMonitor;
class QFrame;
class QLabel;
class QPushButton;
class QScreen;
class RecordingHandler;
class TavrinAlert;


// The small window on screen for the whole of one recording: checks the free
// space, counts down, records, shows the elapsed time, pauses and resumes for
// the presenter and around sleep and session switches, warns of low space and
// a silent microphone, and on stop hands the recording to the review window.
// It runs only while something records: a source that cannot be had at the
// start closes it, and one that ends during the recording is told at once.
class PersistentRecorderViewController : public ViewController,
                                         public LostAudioLevelMonitorDelegate,
                                         public DiskMonitorViewControllerDelegate,
                                         public TavrinRecorderDelegate
{
    Q_OBJECT

public:
    enum class PauseReason : quint8 { None, User, System, WorkspaceSession };

    static const QString lostAudioDialogSegue;

    explicit PersistentRecorderViewController(QWidget* parent = nullptr);
    ~PersistentRecorderViewController() override;

    // A recorder other than the real-time one (for tests) may be given.
    void setTavrinPresentation(const TavrinPresentationPtr& presentation,
                               std::unique_ptr<TavrinRecorderInterface> recorder = nullptr);
    TavrinPresentationPtr tavrinPresentation() const { return m_presentation; }
    RecordingHandler* recordingHandler() const { return m_recordingHandler.get(); }
    CountdownController* countdownController() const { return m_countdownController.get(); }
    DiskMonitorViewController* diskMonitor() const { return m_diskMonitor; }
    LostAudioMonitor& lostAudioMonitor() const { return *m_lostAudioMonitor; }
    PauseReason pauseReason() const { return m_pauseReason; }
    QString timerText() const;

    void stop();
    void pause();
    void togglePause(PauseReason reason);

    void systemWillSleep();
    void systemDidWake();
    void workspaceSessionEnded();
    void workspaceSessionResumed();
    void applicationShouldTerminate();

    void didLoseAudio() override;
    void warningLevelReached() override;
    void errorLevelReached() override;
    void recorderFailedToPrepare(const QString& device) override;
    void recorderSourceFailed(const QString& device) override;
    void recorderLostEverySource(const QString& devices) override;
    void prepare(StoryboardSegue& segue, QObject* sender) override;

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    QFrame* frame(const QString& name, QWidget* parent);
    void buildViews();
    void watchWorkspace();
    void setupViewBackgrounds();
    QScreen* decideRecorderScreen() const;
    void checkDiskAndBegin();
    void begin();
    void beginCountdown();
    void beginTestRecording();
    void startRecording();
    void updateTimer();
    void showErrorDialog(std::function<void()> completion);
    void stopAndTell(const QString& devices);
    void beginAlertSheet(std::unique_ptr<TavrinAlert> alert, std::function<void(int)> completion);
    void setPauseButtonImage(const QString& name);
    void resumeLater(PauseReason reason);
    bool isPaused();
    // Closes the segment's files, so that what was recorded stays readable.
    void finishRecording();

    QLabel* m_timerLabel = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QFrame* m_timerView = nullptr;
    QFrame* m_timerContainerView = nullptr;
    QFrame* m_buttonContainerView = nullptr;
    QFrame* m_timerBorderView = nullptr;
    QFrame* m_buttonBorderView = nullptr;
    TavrinPresentationPtr m_presentation;
    std::unique_ptr<RecordingHandler> m_recordingHandler;
    bool m_timerHasStarted = false;
    bool m_stopped = false;
    QTimer m_timer;
    std::unique_ptr<CountdownController> m_countdownController;
    QPointer<DiskMonitorViewController> m_diskMonitor;
    std::unique_ptr<LostAudioMonitor> m_lostAudioMonitor;
    QPointer<LostAudioDialogViewController> m_lostAudioDialog;
    PauseReason m_pauseReason = PauseReason::None;
    QStringList m_failedDevices; // told already
};
