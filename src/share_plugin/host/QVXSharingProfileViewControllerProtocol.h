/*
 * Lets the host embed a plug-in's settings widget, choose where the focus starts and switch the
 * profile it works on.
 */
#pragma once

class QVXSharingAuthenticationFlowSessionDelegateProtocol;
class QVXSharingProfileProtocol;
class QWidget;

// The plug-in's settings view of one share profile, shown inside the host's
// sharing settings.
class QVXSharingProfileViewControllerProtocol
{
public:
    virtual ~QVXSharingProfileViewControllerProtocol() = default;

    virtual QWidget* prefsView() = 0;
    virtual void showHelp() = 0;
    virtual QWidget* initialFirstResponder() = 0;
    virtual QVXSharingProfileProtocol* profile() const = 0;
    virtual void setProfile(QVXSharingProfileProtocol* profile) = 0;

    // The default says no and the two accessors below then do nothing, so a plug-in that supports
    // the delegate overrides all three.
    virtual bool answersAuthDelegate() const { return false; }
    virtual QVXSharingAuthenticationFlowSessionDelegateProtocol* authDelegate() const { return nullptr; }
    virtual void setAuthDelegate(QVXSharingAuthenticationFlowSessionDelegateProtocol*) {}
};
