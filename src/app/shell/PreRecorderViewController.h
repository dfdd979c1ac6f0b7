#pragma once

#include "AudioSelectorViewControllerDelegate.h"
#include "DisasterRecoveryController.h"
#include "DisplaySelectedViewController.h"
#include "InitialLoadViewController.h"
#include "PreRecorderPreviewViewControllerDelegate.h"
#include "ScreenChangeManager.h"
#include "ScreenChangedManagerDelegate.h"
#include "ScreenSelectorViewController.h"
#include "ScreenSelectorViewControllerDelegate.h"
#include "ToolbarViewController.h"
#include "UpdateCheckerDelegate.h"
#include "WebcamSelectorViewControllerDelegate.h"

#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class PreRecorderAudioLevelViewController;
class PreRecorderPreviewViewController;
class PresentationDetailsViewController;
class ProgressViewController;
class QPushButton;
class TavrinAlert;

// The recorder's main window before recording: the chosen display live, the microphone's
// level, the presentation's details, and Record and Test. It keeps the recording settings in
// step with the presenter's choice of display, camera and microphone, and hears the
// application's update checks. Its start-up steps (the first-connection screen, the cached
// login, the question about a recording a crash interrupted) run as it is shown.
class PreRecorderViewController : public ToolbarViewController,
                                  public ScreenChangedManagerDelegate,
                                  public PreRecorderPreviewViewControllerDelegate,
                                  public ScreenSelectorViewControllerDelegate,
                                  public WebcamSelectorViewControllerDelegate,
                                  public AudioSelectorViewControllerDelegate,
                                  public UpdateCheckerDelegate
{
    Q_OBJECT

public:
    // Record and Test do nothing this long after the window was made.
    static constexpr std::chrono::milliseconds recordGuard{500};

    explicit PreRecorderViewController(QWidget* parent = nullptr);

    void record();
    void test();
    void checkForUpdates();

    void screenChanged(quint32 display) override;
    void screenChangedToNoScreen() override;
    void previewViewPressed() override;
    void screenSelector(ScreenSelectorViewController& selector, QScreen* didSelectScreen) override;
    void webcamSelector(WebcamSelectorViewController& selector,
                        const std::optional<QVXCapture::CameraDevice>& didSelectDevice) override;
    void audioSelector(AudioSelectorViewController& selector, const QString& didSelectAudioDevice) override;
    void updateCheckCompleted(ClientUpdateStatus status) override;
    void prepare(StoryboardSegue& segue, QObject* sender) override;

    // Usage analytics, once the recorder may have reached its server.
    static void startAnalytics();
    // The question about an interrupted recording, as a sheet; nothing without a window.
    void showDisasterRecoveryAlert(DisasterRecoveryStatus status);
    // Resume here or open the review window on the rebuilt recording.
    void showDisasterRecoveryContinueAlert();

    PreRecorderPreviewViewController* previewViewController() const { return m_previewViewController; }
    PreRecorderAudioLevelViewController* audioLevelViewController() const { return m_audioLevelViewController; }
    PresentationDetailsViewController* detailsViewController() const { return m_detailsViewController; }
    ScreenSelectorViewController* screenSelectorViewController() const { return m_screenSelector; }
    DisplaySelectedViewController* displaySelectedViewController() const { return m_displaySelectedViewController; }
    ScreenChangeManager& screenChangeManager() { return m_screenChangeManager; }
    InitialLoadViewController* initialLoadViewController() const { return m_initialLoadViewController; }
    DisasterRecoveryController& disasterRecoveryController() { return m_disasterRecoveryController; }
    bool displayingPreview() const { return m_displayingPreview; }
    bool recordAfterScreenSelection() const { return m_recordAfterScreenSelection; }
    bool recordInTestMode() const { return m_recordInTestMode; }

protected:
    void viewWillAppear() override;
    void viewDidAppear() override;
    void hideEvent(QHideEvent* event) override;

private:
    void viewDidLoad();
    void microphonePermissionAnswered(bool granted);
    void performInitialLoadSegue();
    void checkDisasterRecoveryStatus();
    void prepareRecoveryProgress(ProgressViewController& progress);
    void recoveryProgressCompleted(ProgressViewController* progress);
    void recoveryFailed(const QStringList& keptOriginals);
    void resumeRecoveredRecording();
    // The alert as a sheet on this window; the completion hears the position of the
    // button that closed it, or -1 when none did.
    void beginAlertSheet(std::unique_ptr<TavrinAlert> alert, std::function<void(int)> completion);
    static void registerProgressSegue();
    bool canRecord() const;
    void showPersistentRecorder();
    void showPreview(quint32 display);
    void performScreenSelectorSegue();
    void performDisplaySelectedSegue(QScreen* screen);
    static void registerDisplaySegues();
    void applicationShouldTerminate();
    static void registerUpdateSegue();

    QPushButton* m_recordButton = nullptr;
    QPushButton* m_testButton = nullptr;
    PreRecorderPreviewViewController* m_previewViewController = nullptr;
    PreRecorderAudioLevelViewController* m_audioLevelViewController = nullptr;
    PresentationDetailsViewController* m_detailsViewController = nullptr;
    QPointer<ScreenSelectorViewController> m_screenSelector;
    QPointer<DisplaySelectedViewController> m_displaySelectedViewController;
    QPointer<InitialLoadViewController> m_initialLoadViewController;
    DisasterRecoveryController m_disasterRecoveryController;
    bool m_recordAfterScreenSelection = false;
    bool m_recordInTestMode = false;
    bool m_screenChosen = false;
    std::chrono::steady_clock::time_point m_canRecordDate;
    ScreenChangeManager m_screenChangeManager;
    bool m_displayingPreview = false;
    ClientUpdateStatus m_updateStatus = ClientUpdateStatusNotAsked;
};
