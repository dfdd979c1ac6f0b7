/*
 * Chooses the form to embed while the sheet is being built. The browser login is tried first and
 * the self-hosted form only if that gave no view; shouldPerformSegue() asks the same address both
 * times, so an empty one rules out the first and a filled one the second.
 */
#include "LoginViewController.h"

#include "LoginAddresses.h"

#include <QVBoxLayout>

LoginViewController::LoginViewController(QWidget* parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("loginViewController"));
    setWindowTitle(QStringLiteral("Log In"));
    (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
    m_loginView = performSegue(QStringLiteral("launchBrowserLogin"), this);
    if (!m_loginView)
        m_loginView = performSegue(QStringLiteral("selfHostedLogin"), this);
}

bool LoginViewController::shouldPerformSegue(const QString& identifier, QObject*)
{
    if (identifier == QLatin1String("launchBrowserLogin"))
        return !LoginAddresses::halvornLoginUrl(true).isEmpty();
    if (identifier == QLatin1String("selfHostedLogin"))
        return LoginAddresses::halvornLoginUrl(true).isEmpty();
    return true;
}

void LoginViewController::cancelOperation()
{
    // The pointer turns null if the embedded view is destroyed; the sheet then closes itself.
    if (m_loginView)
        m_loginView->cancelOperation();
    else
        dismiss();
}
