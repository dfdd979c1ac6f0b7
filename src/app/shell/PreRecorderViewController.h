#pragma once

#include "AudioSelectorViewControllerDelegate.h"
#include "DisplaySelectedViewController.h"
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

class PreRecorderAudioLevelViewController;
class PreRecorderPreviewViewController;
class PresentationDetailsViewController;
class QPushButton;

// The recorder's main window before recording: the chosen display live, the microphone's
// level, the presentation's details, and Record and Test. It keeps the recording settings in
// step with the presenter's choice of display, camera and microphone, and hears the
// application's update checks.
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

    PreRecorderPreviewViewController* previewViewController() const { return m_previewViewController; }
    PreRecorderAudioLevelViewController* audioLevelViewController() const { return m_audioLevelViewController; }
    PresentationDetailsViewController* detailsViewController() const { return m_detailsViewController; }
    ScreenSelectorViewController* screenSelectorViewController() const { return m_screenSelector; }
    DisplaySelectedViewController* displaySelectedViewController() const { return m_displaySelectedViewController; }
    ScreenChangeManager& screenChangeManager() { return m_screenChangeManager; }
    bool recordAfterScreenSelection() const { return m_recordAfterScreenSelection; }
    bool recordInTestMode() const { return m_recordInTestMode; }

protected:
    void viewDidAppear() override;
    void hideEvent(QHideEvent* event) override;

private:
    bool canRecord() const;
    void showPersistentRecorder();
    void showPreview(quint32 display);
    void performScreenSelectorSegue();
    void performDisplaySelectedSegue(QScreen* screen);
    void applicationShouldTerminate();
    static void registerUpdateSegue();

    QPushButton* m_recordButton = nullptr;
    QPushButton* m_testButton = nullptr;
    PreRecorderPreviewViewController* m_previewViewController = nullptr;
    PreRecorderAudioLevelViewController* m_audioLevelViewController = nullptr;
    PresentationDetailsViewController* m_detailsViewController = nullptr;
    QPointer<ScreenSelectorViewController> m_screenSelector;
    QPointer<DisplaySelectedViewController> m_displaySelectedViewController;
    bool m_recordAfterScreenSelection = false;
    bool m_recordInTestMode = false;
    bool m_screenChosen = false;
    std::chrono::steady_clock::time_point m_canRecordDate;
    ScreenChangeManager m_screenChangeManager;
    bool m_displayingPreview = false;
    ClientUpdateStatus m_updateStatus = ClientUpdateStatusNotAsked;
};
