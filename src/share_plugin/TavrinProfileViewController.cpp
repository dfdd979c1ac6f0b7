/*
 * Carries out the choice of view, from the first posted decision to the child on screen. A
 * decision looks at the default server and the host's server list, then at the stored login, then
 * asks the uploader service, and finally settles on password login, browser login or the host's
 * own sign-in. The show functions clear the previous children, create a new one and hand it to
 * swapView, which also fits the window. Answers that arrive later hold a QPointer to the container
 * and are dropped once it is gone.
 */
#include "TavrinProfileViewController.h"

#include "ui_MainView.h"

#include "DestinationSelectionViewController.h"
#include "FilePaths.h"
#include "LaunchBrowserLoginViewController.h"
#include "LoginViewController.h"
#include "MainThread.h"
#include "NoServersController.h"
#include "PluginNotifier.h"
#include "Preferences.h"
#include "ProfileViewController.h"
#include "PropertyList.h"
#include "TavrinDestination.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinPluginHelpLauncher.h"
#include "TavrinShareProfile.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderStatusProvider.h"

#include <QLineEdit>

namespace VorleskTavrin {

TavrinProfileViewController::TavrinProfileViewController(TavrinShareProfile* shareProfile, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainView>()), m_shareProfile(shareProfile)
{
    m_ui->setupUi(this);
    setSpinnerRunning(false);
    // Posted rather than called, so that whoever creates the container can still set the
    // presentation and the field flag before the first view is built from them.
    MainThread::post([guarded = QPointer<TavrinProfileViewController>(this)] {
        if (guarded)
            guarded->setInitialViewForShareProfileShouldShowDestinations(true);
    });
}

// Defined here because the unique_ptr needs the complete Ui::MainView to delete it, and the header
// only declares that class.
TavrinProfileViewController::~TavrinProfileViewController() = default;

void TavrinProfileViewController::showHelp()
{
    MainThread::runOrPost([] { TavrinPluginHelpLauncher::launchHelpBook(); });
}

// Only the password login offers a field to focus. With another child on screen the answer is null
// and swapView leaves the focus alone.
QWidget* TavrinProfileViewController::initialFirstResponder()
{
    return m_loginViewController ? m_loginViewController->initialFirstResponder() : nullptr;
}

QVXSharingProfileProtocol* TavrinProfileViewController::profile() const
{
    return m_shareProfile;
}

void TavrinProfileViewController::setProfile(QVXSharingProfileProtocol* profile)
{
    // Just replaces the pointer; the view on screen stays until the next decision. A profile of
    // another class is stored as null by the cast.
    MainThread::runOrPost([guarded = QPointer<TavrinProfileViewController>(this), profile] {
        if (guarded)
            guarded->m_shareProfile = dynamic_cast<TavrinShareProfile*>(profile);
    });
}

QWidget* TavrinProfileViewController::liveChild() const
{
    // A removed child leaves childArea at once, even though it is deleted later, so the first
    // direct child is the current one. Null means that no view has been swapped in yet, or that a
    // status answer is awaited.
    const QList<QWidget*> children = m_ui->childArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.first();
}

void TavrinProfileViewController::setSpinnerRunning(bool running)
{
    m_ui->loadingSpinner->setVisible(running);
    // With a maximum of 0 a Qt progress bar shows its endless busy animation; 1 gives it a real
    // range again and ends the animation.
    m_ui->loadingSpinner->setMaximum(running ? 0 : 1);
}

// --- Children's reports ---

void TavrinProfileViewController::userDidLoginWithAuthInfo(const TavrinAuthenticationInfoPtr& authInfo, bool rememberMe)
{
    // The login must be in the share profile before the account view is created, because that view
    // is built from the profile.
    m_shareProfile->setAuthInfo(authInfo);
    m_shareProfile->setRememberAuthInfo(rememberMe);
    showProfileView();
}

void TavrinProfileViewController::userDidLogout()
{
    // Clears the host's user along with the login and the chosen upload profile, so nothing of the
    // old user is left when the next login view opens. The current destination is kept, and the
    // service is not asked for its status again.
    m_sharingUserInfo.clear();
    m_shareProfile->setAuthInfo(nullptr);
    m_shareProfile->setProfile(nullptr);
    determineLoginType(true);
}

void TavrinProfileViewController::profileDidChange(const TavrinProfilePtr& profile)
{
    // Stored before the notification, so an observer that reads the share profile on
    // refreshSubmitButton finds the new choice.
    m_shareProfile->setProfile(profile);
    PluginNotifier::defaultCenter().post(QStringLiteral("refreshSubmitButton"));
}

void TavrinProfileViewController::changeDestination()
{
    showDestinationSelectionView(false);
}

void TavrinProfileViewController::showNoServersView()
{
    showNoServersViewOfType(NoServersController::NoServerConfigured);
}

void TavrinProfileViewController::setInitialView()
{
    // Passing false keeps a logged-out user from being sent back to the server list when a default
    // server exists; the decision moves on to login instead.
    setInitialViewForShareProfileShouldShowDestinations(false);
}

// --- Decisions ---

void TavrinProfileViewController::addDestinationToServersList(const TavrinDestination& destination)
{
    QVariantList servers = m_shareProfile->tavrinServers();
    // Servers are matched by their exact address. A known address keeps its existing entry, even
    // if the new destination carries another teamId.
    for (const QVariant& server : servers)
        if (server.toMap().value(QStringLiteral("destinationUrl")).toString() == destination.destinationUrl)
            return;
    servers.append(destination.serialize());
    m_shareProfile->setTavrinServers(servers);
}

bool TavrinProfileViewController::takeDefaultServer()
{
    // A property list that cannot be read counts as an empty one, so it gives the same answer as a
    // missing defaultServer: false, with the share profile untouched.
    const QVariantMap configuration = PropertyList::readDictionary(FilePaths::uploaderPlistPath()).value_or(QVariantMap());
    const QString server = configuration.value(QStringLiteral("defaultServer")).toString();
    if (server.isEmpty())
        return false;
    auto destination = std::make_shared<TavrinDestination>();
    destination->destinationUrl = server;
    destination->teamId = configuration.value(QStringLiteral("teamId")).toString();
    const TavrinDestinationPtr current = m_shareProfile->currentDestination();
    // The default only fills a gap. A current destination that has an address stays selected, yet
    // the default still joins the server list and the result is still true.
    if (!current || current->destinationUrl.isEmpty())
        m_shareProfile->setCurrentDestination(destination);
    addDestinationToServersList(*destination);
    return true;
}

void TavrinProfileViewController::setInitialViewForShareProfileShouldShowDestinations(bool shouldShowDestinations)
{
    // Runs first because it may set the current destination, which the later steps and views rely
    // on.
    const bool defaultServer = takeDefaultServer();
    // With a host list and no default server the list is shown, logged in or not. With a default
    // server it is shown only to a logged-out user and only if shouldShowDestinations is true;
    // otherwise the stored login decides.
    if (m_shareProfile->destinationProvider() &&
        (!defaultServer || (shouldShowDestinations && !m_shareProfile->authInfo()))) {
        showDestinationSelectionView(false);
        return;
    }
    const int status = m_shareProfile->authenticationStatus();
    // A login still being checked already leads to the account view, so a user with a stored login
    // does not see a login form flash by, and the service is not asked.
    if (status == TavrinShareProfile::Authenticated || status == TavrinShareProfile::Authenticating) {
        showProfileView();
        return;
    }
    askUploaderStatus();
}

void TavrinProfileViewController::askUploaderStatus()
{
    // The old child goes away together with the start of the spinner, so childArea stays empty
    // until an answer arrives.
    setSpinnerRunning(true);
    resetExistingViewControllers();
    QPointer<TavrinProfileViewController> guarded(this);
    // The answer may come twice: a time-out first, the real answer later.
    UploaderStatusProvider::sharedStatusProvider().uploaderStatusWithCompletion([guarded](int status, const std::optional<TavrinError>&) {
        if (!guarded)
            return;
        guarded->setSpinnerRunning(false);
        // Any status other than Connected ends in the offline view. The error is not looked at.
        if (status == UploaderStatusProvider::Connected)
            guarded->determineLoginType(false);
        else
            guarded->showServerOfflineView();
    });
}

void TavrinProfileViewController::determineLoginType(bool logout)
{
    // Reset on each pass, since only a login through the host's access token may set it again.
    m_shareProfile->setUsedCredentialPassthrough(false);
    // A self-hosted server takes the password form even if the host could sign the user in, so
    // this test has to come before the provider is asked.
    if (Preferences::isSelfHostedServer()) {
        showLoginView();
        return;
    }
    TavrinDestinationListProtocol* provider = m_shareProfile->destinationProvider();
    // Without a provider that can refresh its list there is no host user to ask for, which leaves
    // the browser login.
    if (!provider || !provider->canRefreshList()) {
        showQVXLoginViewIsLogout(logout);
        return;
    }
    QPointer<TavrinProfileViewController> guarded(this);
    provider->requestOAuthInformation([guarded, logout](const QVariantMap& userInfo) {
        // The provider may answer at once or much later. Posting moves the work to the main thread
        // in both cases, and the pointer is tested there, just before use.
        MainThread::post([guarded, userInfo, logout] {
            if (guarded)
                guarded->logInWithHostUser(userInfo, logout);
        });
    });
}

void TavrinProfileViewController::logInWithHostUser(const QVariantMap& userInfo, bool logout)
{
    // Kept for loggedIn, which takes the names from it after the token has been accepted.
    m_sharingUserInfo = userInfo;
    // An empty map means that the host supplied no user, so the browser login takes over.
    if (userInfo.isEmpty()) {
        showQVXLoginViewIsLogout(logout);
        return;
    }
    setSpinnerRunning(true);
    QPointer<TavrinProfileViewController> guarded(this);
    TavrinShareProfile* profile = m_shareProfile;
    UploaderAuthenticationProvider::authenticationProvider().authenticateUserWithAccessToken(
        userInfo.value(QStringLiteral("accessToken")).toString(),
        [guarded, profile](const TavrinAuthenticationInfoPtr& authInfo, const std::optional<TavrinError>&) {
            MainThread::post([guarded, profile, authInfo] {
                if (!guarded)
                    return;
                profile->setUsedCredentialPassthrough(true);
                guarded->loggedIn(authInfo);
            });
        });
}

void TavrinProfileViewController::loggedIn(const TavrinAuthenticationInfoPtr& authInfo)
{
    setSpinnerRunning(false);
    // A refused token is no dead end: the user gets the ordinary browser login.
    if (!authInfo) {
        showQVXLoginViewIsLogout(false);
        return;
    }
    const QString email = m_sharingUserInfo.value(QStringLiteral("emailAddress")).toString();
    authInfo->setFullName(m_sharingUserInfo.value(QStringLiteral("userName")).toString());
    authInfo->setUserName(email);
    authInfo->setEmail(email);
    m_shareProfile->setAuthInfo(authInfo);
    m_shareProfile->setRememberAuthInfo(true);
    showProfileView();
}

// --- Views ---

void TavrinProfileViewController::showLoginView()
{
    // Clears all kinds of child, not just an earlier login view, because any of them may be on
    // screen when this is called.
    resetExistingViewControllers();
    resetLoginViewController(new LoginViewController(this));
    swapView(m_loginViewController);
    // Posted after the swap, so observers find the login view already in place.
    PluginNotifier::defaultCenter().post(QStringLiteral("JXLoginViewDidBecomeVisibleNotification"), this);
}

void TavrinProfileViewController::showQVXLoginViewIsLogout(bool logout)
{
    resetExistingViewControllers();
    resetQVXLoginViewController(new LaunchBrowserLoginViewController(this, logout));
    swapView(m_qvxLoginViewController);
    PluginNotifier::defaultCenter().post(QStringLiteral("JXLoginViewDidBecomeVisibleNotification"), this);
}

void TavrinProfileViewController::showProfileView()
{
    // Waits for the event loop, so a login view that has just reported its user can return before
    // it is replaced. The profile and presentation are read when the posted call runs, not when it
    // was posted.
    MainThread::post([guarded = QPointer<TavrinProfileViewController>(this)] {
        if (!guarded)
            return;
        guarded->resetExistingViewControllers();
        guarded->resetProfileViewController(
            new ProfileViewController(guarded, guarded->m_shareProfile, guarded->m_tavrinPresentation));
        guarded->swapView(guarded->m_profileViewController);
        PluginNotifier::defaultCenter().post(QStringLiteral("JXProfileViewDidBecomeVisibleNotification"), guarded);
    });
}

void TavrinProfileViewController::showDestinationSelectionView(bool passthrough)
{
    // Announces the view before anything changes, unlike the login and account notifications,
    // which follow the swap.
    PluginNotifier::defaultCenter().post(QStringLiteral("JXDestinationViewWillBecomeVisibleNotification"), this);
    resetExistingViewControllers();
    auto* destinations = new DestinationSelectionViewController(m_shareProfile, this);
    destinations->setPassthroughSingleServer(passthrough);
    resetDestinationViewController(destinations);
    swapView(m_destinationViewController);
}

void TavrinProfileViewController::showServerOfflineView()
{
    showNoServersViewOfType(NoServersController::ServerOffline);
}

void TavrinProfileViewController::showNoServersViewOfType(int messageType)
{
    resetExistingViewControllers();
    // Created without a parent; swapView puts it into childArea, which then owns it.
    m_noServersController = new NoServersController;
    m_noServersController->setMessageTypeAndProduct(messageType, m_shareProfile->product());
    swapView(m_noServersController);
}

void TavrinProfileViewController::resetExistingViewControllers()
{
    resetLoginViewController(nullptr);
    resetProfileViewController(nullptr);
    resetQVXLoginViewController(nullptr);
    resetDestinationViewController(nullptr);
    // This view has no reset function of its own. Its QPointer becomes null by itself once the
    // deferred deletion has run.
    removeChild(m_noServersController);
}

void TavrinProfileViewController::resetLoginViewController(LoginViewController* controller)
{
    // The flag that shows presentation fields also decides about the cancel button. It is copied
    // to the controller before the view is shown, so it must be set on the container earlier.
    if (controller)
        controller->setShowCancelButton(m_showPresentationFields);
    removeChild(m_loginViewController);
    m_loginViewController = controller;
}

void TavrinProfileViewController::resetProfileViewController(ProfileViewController* controller)
{
    if (controller)
        controller->setShowPresentationFields(m_showPresentationFields);
    removeChild(m_profileViewController);
    m_profileViewController = controller;
}

void TavrinProfileViewController::resetQVXLoginViewController(LaunchBrowserLoginViewController* controller)
{
    removeChild(m_qvxLoginViewController);
    m_qvxLoginViewController = controller;
}

void TavrinProfileViewController::resetDestinationViewController(DestinationSelectionViewController* controller)
{
    if (controller)
        controller->setShowCancelButton(m_showPresentationFields);
    removeChild(m_destinationViewController);
    m_destinationViewController = controller;
}

void TavrinProfileViewController::removeChild(QWidget* child)
{
    if (!child)
        return;
    // Answers still queued for the child find it gone rather than half-removed.
    child->hide();
    // Detaching at once takes the child out of childArea and of liveChild's sight. Deletion waits
    // for the event loop because the child may itself be the caller, as when a login view reports
    // its user.
    child->setParent(nullptr);
    child->deleteLater();
}

void TavrinProfileViewController::swapView(QWidget* child)
{
    // The frame has to be taken before the child is added, as it is the reference for the change
    // in height.
    const QRect oldFrame = geometry();
    child->setParent(m_ui->childArea);
    m_ui->childArea->layout()->addWidget(child);
    child->show();
    // Without activating the layout, sizeHint could still describe the previous child.
    if (layout())
        layout()->activate();
    const QRect newFrame(oldFrame.topLeft(), sizeHint());
    resizeWindowWithOldViewFrame(oldFrame, newFrame);
    if (QWidget* responder = initialFirstResponder())
        responder->setFocus();
}

void TavrinProfileViewController::resizeWindowWithOldViewFrame(const QRect& oldFrame, const QRect& newFrame)
{
    // The window's top edge stays where it is; only its height follows the child.
    QWidget* top = window();
    // When the container is itself the window, the height hint can be applied directly.
    if (top == this) {
        resize(width(), newFrame.height());
        return;
    }
    if (top->layout())
        top->layout()->activate();
    // An embedded container changes its window by the difference alone: a window of 600 with an
    // old frame of 300 and a new one of 420 becomes 720 high. A smaller child shrinks it the same
    // way.
    top->resize(top->width(), top->height() + newFrame.height() - oldFrame.height());
}

} // namespace VorleskTavrin
