#pragma once

#include "Presenter.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

class ServerLoginProviderProtocol;

// The one place that knows who is logged in. Every kind of login goes through
// its login provider; the browser login's callback is read here too.
// loggedInPresenter is read and written on the main thread.
class LoginManager
{
public:
    static LoginManager& shared();
    explicit LoginManager(std::unique_ptr<ServerLoginProviderProtocol> provider);
    ~LoginManager();

    // The client API key the service sends, from "Uploader.plist".
    static QString tavrinApiKey();

    ServerLoginProviderProtocol& loginProvider() const { return *m_loginProvider; }
    PresenterPtr loggedInPresenter() const { return m_loggedInPresenter; }
    void setLoggedInPresenter(const PresenterPtr& presenter) { m_loggedInPresenter = presenter; }

    // Finishes a browser login and caches it when the user stays logged in.
    void login(const QString& userName, const QString& email, const QString& displayName, const QString& authCode);
    bool tryTologinUsingRememberMe();
    void guestLogin(const QString& guestName, const QString& guestEmail, bool rememberMe);
    void logout();

    // The query's entries and those of the browser's callback request line,
    // as LoginCallbackParser reads them.
    static QMap<QString, QString> parsedResultsFromURL(const QUrl& url);
    static QMap<QString, QString> parsedResultsFromSocketServerMessage(const QString& message);
    static void performWebLogout();

private:
    std::unique_ptr<ServerLoginProviderProtocol> m_loginProvider;
    PresenterPtr m_loggedInPresenter;
};
