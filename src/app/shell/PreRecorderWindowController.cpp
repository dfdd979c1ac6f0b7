/*
 * Builds the main window around the pre-recorder's content view, adding two menu actions and two
 * toolbar items that open the camera and microphone selectors. A toolbar press performs a segue,
 * prepare makes the content view the selector's delegate, and the choice then goes straight to
 * that view. The constructor ends with the login step, which a static flag limits to the first
 * window of the run. The offer of saved recordings is posted to the event loop, because the window
 * cannot be visible while it is still being constructed.
 */
#include "PreRecorderWindowController.h"

#include "AudioSelectorViewController.h"
#include "FilePaths.h"
#include "LoginAddresses.h"
#include "LoginManager.h"
#include "PreRecorderViewController.h"
#include "PresentationManager.h"
#include "Storyboard.h"
#include "StoryboardSegue.h"
#include "TavrinAlertFactory.h"
#include "USBRecorderManager.h"
#include "WebcamSelectorViewController.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

namespace {

const QString webcamSelectorSegue = QStringLiteral("webcamSelectorSegue");
const QString audioSelectorSegue = QStringLiteral("audioSelectorSegue");

} // namespace

PreRecorderWindowController::PreRecorderWindowController()
    : ToolbarWindowController(new PreRecorderViewController)
{
    setObjectName(QStringLiteral("preRecorderWindow"));
    registerSelectorSegues();
    // Below About.
    auto* checkForUpdates = new QAction(tr("Check for Updates…"), this);
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    // If the menu has fewer than two actions, value(1) is null and insertAction appends instead.
    applicationMenu()->insertAction(applicationMenu()->actions().value(1), checkForUpdates);
    connect(checkForUpdates, &QAction::triggered, this, [this] {
        // The unchecked cast relies on the content being the PreRecorderViewController handed to
        // the base class above.
        static_cast<PreRecorderViewController*>(contentViewController())->checkForUpdates();
    });
    // Below the server changer.
    auto* uploadMedia = new QAction(tr("Upload Media…"), this);
    uploadMedia->setObjectName(QStringLiteral("uploadMediaAction"));
    // The index counts the action just inserted. A menu of About, server changer, Quit has become
    // About, Check for Updates, server changer, Quit, so index 3 is Quit and the new action lands
    // before it. Swapping the two insertions would change the places.
    applicationMenu()->insertAction(applicationMenu()->actions().value(3), uploadMedia);
    connect(uploadMedia, &QAction::triggered, this,
            [this, uploadMedia] { performSegue(QStringLiteral("uploadListSegue"), uploadMedia); });
    m_webcamToolbarItem = selectorToolbarItem(QStringLiteral("webcamToolbarItem"), tr("Camera"),
                                              QStringLiteral("Camera"), webcamSelectorSegue, m_webcamSelector);
    m_microphoneToolbarItem = selectorToolbarItem(QStringLiteral("microphoneToolbarItem"), tr("Microphone"),
                                                  QStringLiteral("Microphone"), audioSelectorSegue, m_audioSelector);
    windowDidLoad();
}

// An open selector must not report a choice to a window that is gone.
PreRecorderWindowController::~PreRecorderWindowController()
{
    // Both are guarded pointers, null once a selector has closed and been deleted, so deleting
    // them again does nothing. This runs before the base class is torn down.
    delete m_webcamSelector;
    delete m_audioSelector;
}

// The selectors are windows of their own, not sheets: the presenter keeps the main window
// usable while looking at the live tiles and meters.
void PreRecorderWindowController::registerSelectorSegues()
{
    // The two segues are registered together, so finding one means both are there.
    if (Storyboard::hasSegue(webcamSelectorSegue))
        return;
    Storyboard::registerSegue(webcamSelectorSegue, StoryboardSegue::Kind::Window,
                              [] { return new WebcamSelectorViewController; });
    Storyboard::registerSegue(audioSelectorSegue, StoryboardSegue::Kind::Window,
                              [] { return new AudioSelectorViewController; });
}

// A second press brings the open selector forward rather than opening another, which would
// run a second set of live captures.
QAction* PreRecorderWindowController::selectorToolbarItem(const QString& name, const QString& title,
                                                          const QString& image, const QString& segue,
                                                          QPointer<ViewController>& open)
{
    auto* item = new QAction(namedImage(image), title, this);
    item->setObjectName(name);
    preRecorderToolbar()->insertAction(loginToolbarItem(), item);
    // The reference is to one of this window's guarded members. It turns null when the selector is
    // deleted, and the next press then opens a new one.
    connect(item, &QAction::triggered, this, [this, item, segue, &open] {
        if (!open)
            open = performSegue(segue, item);
        // Tested again because performing the segue may have produced no controller.
        if (open) {
            open->raise();
            open->activateWindow();
        }
    });
    return item;
}

void PreRecorderWindowController::prepare(StoryboardSegue& segue, QObject* sender)
{
    ToolbarWindowController::prepare(segue, sender);
    auto* content = qobject_cast<PreRecorderViewController*>(contentViewController());
    if (content == nullptr)
        return;
    // Other segues of this window pass through here too. The upload list, for one, matches neither
    // cast and gets no delegate.
    if (auto* audio = qobject_cast<AudioSelectorViewController*>(segue.destinationController()))
        audio->setDelegate(content);
    else if (auto* webcam = qobject_cast<WebcamSelectorViewController*>(segue.destinationController()))
        webcam->setDelegate(content);
}

// A server with a browser login keeps its own login; only without one is a remembered presenter logged in.
void PreRecorderWindowController::windowDidLoad()
{
    if (hasAttemptedLogin)
        return;
    // Set before the attempt, so a failed login is not tried again by a later window.
    hasAttemptedLogin = true;
    // The remembered login is not even tried when a browser login address exists. When it
    // succeeds, the saved recordings are not offered.
    if (LoginAddresses::halvornLoginUrl(true).isEmpty() && LoginManager::shared().tryTologinUsingRememberMe()) {
        updateLoginState();
        return;
    }
    const USBRecorderManager& portable = USBRecorderManager::shared();
    // In portable mode one failed check, such as a missing daemon plist, is enough to drop the
    // offer.
    if (portable.USBMode()
        && !(portable.doTeamIDsMatch() && portable.uploaderExecutableExists() && portable.uploaderDaemonPlistExists()))
        return;
    // If the window is still hidden when this runs, the offer is skipped for the rest of the run.
    QTimer::singleShot(0, this, &PreRecorderWindowController::offerSavedPresentations);
}

// Outside portable mode there is no portable configuration, so nothing is offered.
void PreRecorderWindowController::offerSavedPresentations()
{
    // The cheap checks come first: the presentations are loaded only for a visible window with a
    // configuration file.
    if (!isVisible() || !QFileInfo::exists(FilePaths::usbBaseDirectory() + u'/' + USBRecorderManager::configFilename)
        || PresentationManager().presentationsArray().empty())
        return;
    TavrinAlert::beginSheet(TavrinAlertFactory::usbUploadsAlert(), this, this, [this](int button) {
        if (button == 0)
            performSegue(QStringLiteral("uploadListSegue"), this);
    });
}
