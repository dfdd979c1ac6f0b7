#pragma once

#include "CompositionTrack.h"
#include "PresentationSubmissionProtocol.h"
#include "ProgressViewController.h"
#include "TavrinPresentation.h"
#include "ToolbarViewController.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class PlayerView;
class PresentationDetailsViewController;
class QLabel;
class QPushButton;
class TavrinAlert;
class TavrinError;

// The main window between a recording and the pre-recorder: the recording
// played back as one, trimmed with the player's trim mode, its details, and
// the three ways out: submit (or save on a portable drive), discard, quit.
// A test recording is only played and closed. Main thread only, apart from
// the diagnostics worker and the submitter's answer, which come back here.
class PostRecorderViewController : public ToolbarViewController
{
    Q_OBJECT

public:
    using SubmissionFactory = std::function<std::unique_ptr<PresentationSubmissionProtocol>()>;
    using ConnectionCheck = std::function<bool()>;

    explicit PostRecorderViewController(QWidget* parent = nullptr);
    ~PostRecorderViewController() override;

    // Tests put their own service or server status in; an empty function puts the real one back.
    static void setSubmissionFactory(SubmissionFactory factory);
    static void setConnectionCheck(ConnectionCheck check);

    TavrinPresentationPtr tavrinPresentation() const { return m_tavrinPresentation; }
    void setTavrinPresentation(const TavrinPresentationPtr& presentation);

    void submit();
    void discard();
    void trimPressed();
    void testRecordingClose();
    void showTrimUI();
    // Ends the window: the files go, and the pre-recorder comes back.
    void discardPresentation();
    void prepare(StoryboardSegue& segue, QObject* sender) override;

    // Start and end of the kept stretch, in microseconds.
    std::pair<MediaTime, MediaTime> trimmedTimes() const;

    PlayerView* playerView() const { return m_playerView; }
    QPushButton* submitButton() const { return m_submitButton; }
    QPushButton* trimButton() const { return m_trimButton; }
    QPushButton* discardButton() const { return m_discardButton; }
    QWidget* submissionView() const { return m_submissionView; }
    QWidget* testView() const { return m_testView; }
    QLabel* webcamHackLabel() const { return m_webcamHackLabel; }
    PresentationDetailsViewController* detailsViewController() const { return m_detailsViewController; }
    ProgressViewController* progressViewController() const { return m_progressViewController; }
    QString progressWindowTitle() const { return m_progressWindowTitle; }
    QString submitButtonImageName() const { return m_submitButtonImageName; }
    bool hasReportedTrim() const { return m_hasReportedTrim; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isHandingOver() const { return m_handingOver; }
    QTimer* playerSetupTimer() const { return m_playerSetupTimer; }
    bool hasSetDiagnosticInformation() const { return m_diagnostics->done; }

protected:
    void viewWillAppear() override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shared with the diagnostics worker, which may outlive the window.
    struct DiagnosticsState {
        std::atomic<bool> done{false};
    };

    void setupUi();
    QWidget* makeSubmissionView();
    QWidget* makeTestView();
    void viewDidLoad();
    void setDiagnosticInformation();
    void setupPlayer(bool showPictureInPicture);
    void setupDetailsView();
    void updateButtonsForTrimming(bool isTrimming);
    void updateSubmitButtonAsset();
    void prepareAndDisplayTrim();
    void stopPlayerSetupTimer();
    void validateAndSetTrimmedTimes(std::function<void()> completion);
    void storeTrimmedTimes(MediaTime start, MediaTime end);
    void prepareForSubmit(std::function<void()> completion);
    void performSubmit();
    void submitPresentation();
    void saveToPortableFolder();
    void handOverToService();
    void submissionAnswered(bool success, const std::optional<TavrinError>& error);
    void dismissProgress();
    void createAndSetThumbnail();
    void serializePresentation();
    void refreshVideoProperties();
    void recordingRevulytics();
    void revulyticsForSubmit();
    void showFailedSubmissionAlert(const TavrinError& error);
    void showOfflineSubmitAlert(std::function<void()> completion);
    void beginAlertSheet(std::unique_ptr<TavrinAlert> alert, std::function<void(int)> completion);
    void applicationShouldTerminate();
    void loginStateChanged();
    void pausePlayer();
    bool titleEmpty() const;
    bool presenterEmpty() const;
    static bool isConnected();

    PlayerView* m_playerView = nullptr;
    QPushButton* m_submitButton = nullptr;
    QPushButton* m_trimButton = nullptr;
    QPushButton* m_discardButton = nullptr;
    QWidget* m_submissionView = nullptr;
    QWidget* m_testView = nullptr;
    QLabel* m_webcamHackLabel = nullptr;
    PresentationDetailsViewController* m_detailsViewController = nullptr;
    QPointer<ProgressViewController> m_progressViewController;
    QString m_progressWindowTitle;
    QString m_submitButtonImageName;
    bool m_hasReportedTrim = false;
    bool m_isSubmitting = false;
    // From the hand-over's start until its answer: the diagnostics wait spins
    // the event loop, so Submit and Discard must not start a second one.
    bool m_handingOver = false;
    QPointer<QTimer> m_playerSetupTimer;
    std::shared_ptr<DiagnosticsState> m_diagnostics;
    TavrinPresentationPtr m_tavrinPresentation;
    QList<QMetaObject::Connection> m_observations;
};
