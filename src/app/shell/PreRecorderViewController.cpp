/*
 * Turns the presenter's choices into the shared recording settings and starts a recording from
 * them. Record goes straight on when the settings hold a display; otherwise it sets a flag and
 * opens the screen selector, whose answer returns through screenSelector and carries the recording
 * on. Test takes the same path with a second flag, which showPersistentRecorder reads to pick the
 * presentation. Other windows and sheets open as named segues, which must be registered before
 * they are performed and get their data in prepare.
 */
#include "PreRecorderViewController.h"

#include "AppDelegate.h"
#include "DetailsViewParentType.h"
#include "DisplayList.h"
#include "DisplaySelectedViewController.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "PreRecorderAudioLevelViewController.h"
#include "PreRecorderPreviewViewController.h"
#include "PresentationDetailsViewController.h"
#include "ProgressViewController.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "ScreenDisplay.h"
#include "ScreenSelectorViewController.h"
#include "Storyboard.h"
#include "TavrinPresentation.h"
#include "USBRecorderManager.h"
#include "UpdateAvailableViewController.h"
#include "UpdateChecker.h"
#include "WindowManager.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

QPushButton* button(const QString& title, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    // The object name is a fixed key for finding the button, while the accessible name follows the
    // translated title.
    made->setObjectName(name);
    made->setAccessibleName(title);
    made->setMinimumHeight(32);
    return made;
}

// The computer user's full name: the first field of the account's comment.
QString fullUserName()
{
    const passwd* account = getpwuid(getuid());
    if (account == nullptr || account->pw_gecos == nullptr)
        return {};
    // An entry such as "Full Name,Room 1,555" gives "Full Name". The text is copied into the
    // QString at once, since getpwuid may reuse its storage at the next call.
    return QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0);
}

// Asked for at each use and not kept, so settings replaced in the helper are picked up.
RecordingSettingsPtr recordingSettings()
{
    return ModelHelper::sharedHelper().recordingSettings();
}

} // namespace

PreRecorderViewController::PreRecorderViewController(QWidget* parent)
    : ToolbarViewController(parent)
    , m_canRecordDate(std::chrono::steady_clock::now() + recordGuard)
{
    setObjectName(QStringLiteral("preRecorder"));
    m_screenChangeManager.setDelegate(this);
    m_previewViewController = new PreRecorderPreviewViewController(this);
    m_previewViewController->setDelegate(this);
    m_audioLevelViewController = new PreRecorderAudioLevelViewController(this);
    // Done before the details view is made, so the name is already in the presentation when that
    // view is built.
    if (USBRecorderManager::shared().USBMode())
        ModelHelper::sharedHelper().tavrinPresentation()->setPresenterName(fullUserName());
    m_detailsViewController = new PresentationDetailsViewController(this);
    m_detailsViewController->setParentType(DetailsViewParentType::PreRecorder);
    m_recordButton = button(tr("Record"), QStringLiteral("recordButton"), this);
    m_testButton = button(tr("Test"), QStringLiteral("testButton"), this);
    m_recordButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_recordButton);
    auto* side = new QVBoxLayout;
    side->addWidget(m_detailsViewController, 1);
    side->addWidget(m_audioLevelViewController);
    side->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_previewViewController, 1);
    layout->addLayout(side);
    m_previewViewController->setMinimumWidth(400);
    m_detailsViewController->setFixedWidth(320);
    // The preview's 400 and the side column's 320 make 720, which leaves 40 of the 760 for margins
    // and spacing.
    setMinimumSize(760, 460);
    connect(m_recordButton, &QPushButton::clicked, this, &PreRecorderViewController::record);
    connect(m_testButton, &QPushButton::clicked, this, &PreRecorderViewController::test);
    // This one signal carries notifications of every name, hence the test inside. With this object
    // as context the connection ends when it is destroyed.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == shouldTerminateNotification)
                    applicationShouldTerminate();
            });
    // Comes last, when the child views, buttons and connections exist.
    viewDidLoad();
}

void PreRecorderViewController::registerUpdateSegue()
{
    // The registry is shared and outlasts this window, so a later pre-recorder finds the segue
    // there. For the same reason the function registered below captures nothing of this object.
    if (Storyboard::hasSegue(QStringLiteral("updateAvailableSegue")))
        return;
    Storyboard::registerSegue(QStringLiteral("updateAvailableSegue"), StoryboardSegue::Kind::Sheet, [] {
        return new UpdateAvailableViewController([] { AppDelegate::shared().applicationShouldTerminate(); });
    });
}

void PreRecorderViewController::checkForUpdates()
{
    UpdateChecker::shared().checkForUpdates();
}

void PreRecorderViewController::updateCheckCompleted(ClientUpdateStatus status)
{
    // Stored before the segue is performed, because prepare reads it from the member to set up the
    // dialog.
    m_updateStatus = status;
    performSegue(QStringLiteral("updateAvailableSegue"), this);
}

// The type of the new controller decides what it is given. The sender matters only for the
// display-selected window, where it is the chosen QScreen; elsewhere the segues are sent by this
// controller.
void PreRecorderViewController::prepare(StoryboardSegue& segue, QObject* sender)
{
    if (auto* dialog = qobject_cast<UpdateAvailableViewController*>(segue.destinationController()))
        dialog->setInitialState(m_updateStatus);
    else if (auto* progress = qobject_cast<ProgressViewController*>(segue.destinationController()))
        prepareRecoveryProgress(*progress);
    else if (auto* selector = qobject_cast<ScreenSelectorViewController*>(segue.destinationController()))
        selector->setDelegate(this);
    else if (auto* displaySelected = qobject_cast<DisplaySelectedViewController*>(segue.destinationController()))
        displaySelected->setScreenToDisplayOn(qobject_cast<QScreen*>(sender));
    ToolbarViewController::prepare(segue, sender);
}

// With one display there is nothing to choose: it is the one recorded.
void PreRecorderViewController::viewDidAppear()
{
    ToolbarViewController::viewDidAppear();
    checkDisasterRecoveryStatus();
    m_displayingPreview = true;
    const RecordingSettingsPtr settings = recordingSettings();
    const QList<quint32> displays = DisplayList::displays();
    // With only display 3 connected, a stored 7 or no choice becomes 3. With several displays the
    // stored choice is left alone, and without one no preview is shown.
    if ((!settings->screen() || !displays.contains(*settings->screen())) && displays.size() == 1)
        settings->setScreen(displays.front());
    if (const std::optional<quint32> screen = settings->screen())
        showPreview(*screen);
}

void PreRecorderViewController::hideEvent(QHideEvent* event)
{
    ToolbarViewController::hideEvent(event);
    // From here screenChanged still stores a new display but does not start a preview for a window
    // nobody sees.
    m_displayingPreview = false;
}

bool PreRecorderViewController::canRecord() const
{
    // The time is set once in the constructor. A steady clock keeps the guard at its half second
    // even when the system time is changed.
    return std::chrono::steady_clock::now() > m_canRecordDate;
}

void PreRecorderViewController::record()
{
    if (!canRecord())
        return;
    const RecordingSettingsPtr settings = recordingSettings();
    if (const std::optional<quint32> screen = settings->screen()) {
        settings->setScreen(screen);
        showPersistentRecorder();
        return;
    }
    // Set before the selector opens, since screenSelector reads it when the choice comes. If the
    // selector was already open from a click on the preview, its next choice now starts a
    // recording as well.
    m_recordAfterScreenSelection = true;
    performScreenSelectorSegue();
}

// Test mode begins only once the guard lets the action through, so an ignored Test never
// turns the next Record into a test.
void PreRecorderViewController::test()
{
    if (!canRecord())
        return;
    RevulyticsHelper::shared().trackEvent(RevulyticsHelper::Category::Recording, QStringLiteral("Test recording"), {});
    m_recordInTestMode = true;
    // The guard is checked again in there and passes, because the time only moves forward.
    record();
}

void PreRecorderViewController::showPersistentRecorder()
{
    TavrinPresentationPtr presentation;
    if (m_recordInTestMode) {
        // A test gets a presentation of its own, so the details entered in the shared one are not
        // mixed with it.
        presentation = TavrinPresentation::create();
        presentation->setIsTest(true);
    } else {
        presentation = ModelHelper::sharedHelper().tavrinPresentation();
        presentation->setIsTest(false);
    }
    WindowManager::sharedManager().showPersistentRecorder(presentation);
}

void PreRecorderViewController::showPreview(quint32 display)
{
    m_previewViewController->displayPreviewWithScreen(display);
}

void PreRecorderViewController::screenChanged(quint32 display)
{
    // Stored whether or not the window shows; viewDidAppear previews the stored display the next
    // time.
    recordingSettings()->setScreen(display);
    if (m_displayingPreview)
        showPreview(display);
}

void PreRecorderViewController::screenChangedToNoScreen()
{
    // Only the picture goes. The display in the settings stays, so Record still finds one.
    m_previewViewController->clearPreview();
}

void PreRecorderViewController::previewViewPressed()
{
    // With a single display the click does nothing, as there is no other to pick.
    if (DisplayList::displays().size() >= 2)
        performScreenSelectorSegue();
}

// A selector closed without a choice leaves neither a pending recording nor test mode behind.
void PreRecorderViewController::performScreenSelectorSegue()
{
    // One selector at a time: a second request brings the open one forward. The pointer clears
    // itself once that window is deleted.
    if (m_screenSelector) {
        m_screenSelector->raise();
        return;
    }
    registerDisplaySegues();
    // Belongs to this opening alone; a choice made in an earlier selector must not count.
    m_screenChosen = false;
    m_screenSelector = qobject_cast<ScreenSelectorViewController*>(performSegue(QStringLiteral("screenSelectorSegue"), this));
    if (!m_screenSelector)
        return;
    // Runs however the window was closed. After a choice the flags are left as they are, since
    // screenSelector still needs them.
    connect(m_screenSelector, &QObject::destroyed, this, [this] {
        if (!m_screenChosen) {
            m_recordAfterScreenSelection = false;
            m_recordInTestMode = false;
        }
    });
    m_screenSelector->activateWindow();
}

void PreRecorderViewController::screenSelector(ScreenSelectorViewController&, QScreen* didSelectScreen)
{
    if (didSelectScreen == nullptr)
        return;
    // Set before anything else happens, so that a selector destroyed during the steps below does
    // not clear the pending recording or test mode.
    m_screenChosen = true;
    const quint32 display = ScreenDisplay::displayID(*didSelectScreen);
    // The change manager is told of the new choice too, so it and the settings start from the same
    // display.
    m_screenChangeManager.setOriginalScreen(display);
    recordingSettings()->setScreen(display);
    showPreview(display);
    // The choice was made for a waiting Record or Test, so recording starts at once and no
    // display-selected window is opened.
    if (m_recordAfterScreenSelection) {
        showPersistentRecorder();
        return;
    }
    // The window for the earlier choice is hidden first, before the pointer moves on to the new
    // one.
    if (m_displaySelectedViewController)
        m_displaySelectedViewController->hideWindow();
    performDisplaySelectedSegue(didSelectScreen);
}

// The segue's name must match the one in registerDisplaySegues letter for letter, as it is looked
// up by that text.
void PreRecorderViewController::performDisplaySelectedSegue(QScreen* screen)
{
    registerDisplaySegues();
    // The chosen screen is the sender: the segue's preparation hands it over.
    m_displaySelectedViewController =
        qobject_cast<DisplaySelectedViewController*>(performSegue(QStringLiteral("displaySelctedSegue"), screen));
}

void PreRecorderViewController::registerDisplaySegues()
{
    // Each name is checked by itself, so calling this before every use is harmless and adds only
    // what is not there yet.
    if (!Storyboard::hasSegue(QStringLiteral("screenSelectorSegue")))
        Storyboard::registerSegue(QStringLiteral("screenSelectorSegue"), StoryboardSegue::Kind::Window,
                                  [] { return new ScreenSelectorViewController; });
    if (!Storyboard::hasSegue(QStringLiteral("displaySelctedSegue")))
        Storyboard::registerSegue(QStringLiteral("displaySelctedSegue"), StoryboardSegue::Kind::Window,
                                  [] { return new DisplaySelectedViewController; });
}

void PreRecorderViewController::webcamSelector(WebcamSelectorViewController&,
                                               const std::optional<QVXCapture::CameraDevice>& didSelectDevice)
{
    const RecordingSettingsPtr settings = recordingSettings();
    // No device is stored as an empty camera ID.
    settings->setCameraId(didSelectDevice ? QString::fromStdString(didSelectDevice->uniqueID) : QString());
    // A 1280 by 720 camera gives about 1.7778. The height is checked first to avoid dividing by
    // zero; without a device or a height the ratio is 1.
    if (didSelectDevice && didSelectDevice->height > 0)
        settings->setCameraAspectRatio(double(float(didSelectDevice->width) / float(didSelectDevice->height)));
    else
        settings->setCameraAspectRatio(1);
    // Comes after both camera settings are stored, so the preview is asked for with the new values
    // in place.
    if (const std::optional<quint32> screen = settings->screen())
        showPreview(*screen);
}

void PreRecorderViewController::audioSelector(AudioSelectorViewController&, const QString&)
{
    m_audioLevelViewController->update();
}

void PreRecorderViewController::applicationShouldTerminate()
{
    // Only a pre-recorder on screen answers the request to quit; a hidden one stays silent.
    if (window()->isVisible())
        AppDelegate::shared().replyToApplicationShouldTerminate(true);
}
