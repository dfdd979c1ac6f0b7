/*
 * Lets the login item open the login sheet, except when somebody is logged in and there is no
 * browser login address: then it logs out at once and refuses the segue.
 */
#include "ToolbarViewController.h"

#include "LoginAddresses.h"
#include "LoginManager.h"
#include "ToolbarWindowController.h"

ToolbarViewController::ToolbarViewController(QWidget* parent)
    : ViewController(parent)
{
}

bool ToolbarViewController::shouldPerformSegue(const QString& identifier, QObject*)
{
    if (identifier != QStringLiteral("loginSegue") || !LoginManager::shared().loggedInPresenter())
        return true;
    // The browser-login sheet logs out itself, in the browser too.
    if (!LoginAddresses::halvornLoginUrl(true).isEmpty())
        return true;
    LoginManager::shared().logout();
    // Refreshed directly instead of waiting for a notification, so title and item are right when
    // this returns.
    if (auto* windowController = qobject_cast<ToolbarWindowController*>(window()))
        windowController->updateLoginState();
    return false;
}
