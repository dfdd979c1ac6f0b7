/*
 * Keeps the logged-in presenter and changes it through the login provider, which does the talking
 * to the service. Browser and guest logins and a remembered login all end by setting the one
 * shared pointer; only logout() announces the change here, so callers of the others see to the
 * notification themselves. A browser login is also handed to the federated cache, which logout()
 * empties.
 */
#include "LoginManager.h"

#include "FederatedLoginCache.h"
#include "LoginAddresses.h"
#include "LoginCallbackParser.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "ServerLoginProviderProtocol.h"
#include "UploaderConfiguration.h"
#include "UploaderProviderFactory.h"

#include <QDesktopServices>
#include <QUrlQuery>

// Allocated once and never deleted, so code that runs late at exit can still use it.
LoginManager& LoginManager::shared()
{
    static LoginManager* manager = new LoginManager(UploaderProviderFactory::loginProvider());
    return *manager;
}

LoginManager::LoginManager(std::unique_ptr<ServerLoginProviderProtocol> provider)
    : m_loginProvider(std::move(provider))
{
}

LoginManager::~LoginManager() = default;

QString LoginManager::tavrinApiKey()
{
    // Only the key is read: the file holds no secret the recorder needs.
    const auto values = PropertyList::readDictionary(UploaderConfiguration::configurationPath());
    return values ? UploaderConfiguration(*values).apiKey() : QString();
}

// A refused login returns null, which also replaces whoever was logged in before; only a real
// presenter reaches the cache.
void LoginManager::login(const QString& userName, const QString& email, const QString& displayName,
                         const QString& authCode)
{
    m_loggedInPresenter =
        m_loginProvider->qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(userName, email, displayName, authCode);
    if (m_loggedInPresenter)
        FederatedLoginCache::storePresenter(*m_loggedInPresenter);
}

// The provider's error is dropped: on failure the caller just gets false, and the presenter
// already set stays.
bool LoginManager::tryTologinUsingRememberMe()
{
    std::optional<TavrinError> ignored;
    PresenterPtr presenter = m_loginProvider->tryToLoginIfRememberMeCheckedReturningError(&ignored);
    if (!presenter)
        return false;
    m_loggedInPresenter = presenter;
    return true;
}

void LoginManager::guestLogin(const QString& guestName, const QString& guestEmail, bool rememberMe)
{
    PresenterPtr guest = Presenter::create(QStringLiteral(""), guestName, guestEmail, QStringLiteral(""));
    if (rememberMe)
        m_loginProvider->setRememberMeForGuest(guestName, guestEmail);
    m_loggedInPresenter = guest;
}

// The presenter is reset before the post, so observers that ask who is logged in find nobody.
void LoginManager::logout()
{
    FederatedLoginCache::removeCachedPresenter();
    m_loginProvider->logOut();
    m_loggedInPresenter.reset();
    NotificationCenter::defaultCenter().post(loginNotification);
}

QMap<QString, QString> LoginManager::parsedResultsFromURL(const QUrl& url)
{
    return LoginCallbackParser::resultsOfUrl(url);
}

QMap<QString, QString> LoginManager::parsedResultsFromSocketServerMessage(const QString& message)
{
    return LoginCallbackParser::resultsOfRequestLine(message);
}

// Has to run before logout(), because it opens the browser only while a presenter is still set.
// The query is appended with "?", so the login address must not carry a query of its own.
void LoginManager::performWebLogout()
{
    const QString loginUrl = LoginAddresses::halvornLoginUrl(true);
    if (loginUrl.isNull())
        return;
    const QUrl address(loginUrl + QStringLiteral("?apiKey=") + tavrinApiKey() + QStringLiteral("&logout=true"),
                       QUrl::StrictMode);
    if (!address.isValid())
        return;
    if (shared().loggedInPresenter() && !LoginAddresses::halvornLoginUrl(true).isEmpty())
        QDesktopServices::openUrl(address);
}
