/*
 * Joins the interfaces through which the host and the child views talk to one container widget.
 * The host embeds it and sets its options, the children report logins, logouts and choices, and
 * both kinds of call end in a decision that swaps in a child. Decisions read the share profile and
 * write logins, destinations and profiles back to it. The children are held by QPointer, since
 * Qt's parent ownership or a deferred deletion ends their lives.
 */
#pragma once

#include "DestinationSelectionProtocol.h"
#include "LoginViewResponderProtocol.h"
#include "ProfileViewResponderProtocol.h"
#include "QVXSharingProfileViewControllerProtocol.h"
#include "TavrinError.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class MainView;
}

namespace VorleskTavrin {

class DestinationSelectionViewController;
class LaunchBrowserLoginViewController;
class LoginViewController;
class NoServersController;
class ProfileViewController;
class TavrinDestination;
class TavrinPresentation;
class TavrinShareProfile;

// Decides which of its five child views the user sees (password login,
// browser login, account, server list, no server), swaps it in and moves
// between them as the user logs in and out, picks a profile or a server.
// Embedded in the host's sharing settings and in the share editor.
class TavrinProfileViewController : public QWidget,
                                    public QVXSharingProfileViewControllerProtocol,
                                    public ProfileViewResponderProtocol,
                                    public LoginViewResponderProtocol,
                                    public DestinationSelectionProtocol
{
    Q_OBJECT

public:
    // The share profile is not owned and has to outlive the container and the answers it is
    // waiting for.
    explicit TavrinProfileViewController(TavrinShareProfile* shareProfile, QWidget* parent = nullptr);
    ~TavrinProfileViewController() override;

    // Host-facing.
    QWidget* prefsView() override { return this; }
    void showHelp() override;
    QWidget* initialFirstResponder() override;
    QVXSharingProfileProtocol* profile() const override;
    // Can be called from any thread; off the main thread the change takes effect later.
    void setProfile(QVXSharingProfileProtocol* profile) override;

    // Set by the share editor before the first decision runs.
    TavrinPresentation* tavrinPresentation() const { return m_tavrinPresentation; }
    void setTavrinPresentation(TavrinPresentation* presentation) { m_tavrinPresentation = presentation; }
    // Also controls the cancel button of the password login and the server list. It is read when a
    // child is created, so a later change does not reach the child on screen.
    void setShowPresentationFields(bool show) { m_showPresentationFields = show; }
    void setSharingUserInfo(const QVariantMap& userInfo) { m_sharingUserInfo = userInfo; }
    // The child now in childArea, or null while there is none.
    QWidget* liveChild() const;

    // Children's reports.
    void userDidLogout() override;
    void profileDidChange(const TavrinProfilePtr& profile) override;
    void changeDestination() override;
    void userDidLoginWithAuthInfo(const TavrinAuthenticationInfoPtr& authInfo, bool rememberMe) override;
    void showNoServersView() override;
    void setInitialView() override;
    void showServerOfflineView();

    // True is for the first display, where a logged-out user may pick a server; setInitialView
    // passes false once that choice is made.
    void setInitialViewForShareProfileShouldShowDestinations(bool shouldShowDestinations);
    // The flag is only handed on to the browser login view; it does not log anybody out.
    void determineLoginType(bool logout);
    void addDestinationToServersList(const TavrinDestination& destination);

private:
    void showLoginView();
    void showQVXLoginViewIsLogout(bool logout);
    void showProfileView();
    void showDestinationSelectionView(bool passthrough);
    void showNoServersViewOfType(int messageType);
    void resetExistingViewControllers();
    void resetLoginViewController(LoginViewController* controller);
    void resetProfileViewController(ProfileViewController* controller);
    void resetQVXLoginViewController(LaunchBrowserLoginViewController* controller);
    void resetDestinationViewController(DestinationSelectionViewController* controller);
    // Accepts null, so the reset functions can call it without knowing whether a child exists.
    void removeChild(QWidget* child);
    void swapView(QWidget* child);
    void resizeWindowWithOldViewFrame(const QRect& oldFrame, const QRect& newFrame);
    // Returns whether a default server is configured, not whether it became the current one.
    bool takeDefaultServer();
    void askUploaderStatus();
    void logInWithHostUser(const QVariantMap& userInfo, bool logout);
    // A null authInfo stands for a failed sign-in.
    void loggedIn(const TavrinAuthenticationInfoPtr& authInfo);
    void setSpinnerRunning(bool running);

    std::unique_ptr<Ui::MainView> m_ui;
    // Not owned. setProfile may replace it, so posted work reads it afresh when it runs.
    TavrinShareProfile* m_shareProfile;
    TavrinPresentation* m_tavrinPresentation = nullptr;
    // The host's user from the last sign-in request, emptied on logout.
    QVariantMap m_sharingUserInfo;
    bool m_showPresentationFields = false;
    // These pointers turn null when Qt deletes the child, so a reset after that does not touch
    // freed memory.
    QPointer<LoginViewController> m_loginViewController;
    QPointer<LaunchBrowserLoginViewController> m_qvxLoginViewController;
    QPointer<ProfileViewController> m_profileViewController;
    QPointer<DestinationSelectionViewController> m_destinationViewController;
    QPointer<NoServersController> m_noServersController;
};

} // namespace VorleskTavrin
