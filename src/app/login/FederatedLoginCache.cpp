/*
 * Stores a browser login in two places, the presenter's archive in the user defaults and the
 * authorisation code in the secret store, and logs in from them at a later launch. attemptLogin()
 * goes through getPresenter(), which joins the two parts and lets expireSessionIfNeeded() drop a
 * login that is too old. The parts belong together: storing writes the archive only once the
 * secret is known to be readable, and removal deletes both. Without the user's choice to stay
 * logged in, nothing is stored or returned.
 */
#include "FederatedLoginCache.h"

#include "KeychainAccess.h"
#include "LoginAddresses.h"
#include "LoginManager.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QDateTime>

const QString FederatedLoginCache::stayLoggedInKey = QStringLiteral("stayLoggedIn");
const QString FederatedLoginCache::currentFederatedUserKey = QStringLiteral("CurrentFederatedUser");
const QString FederatedLoginCache::loginDateKey = QStringLiteral("LoginDate");
const QString FederatedLoginCache::keychainServiceName = QStringLiteral("Halvorn Recorder Browser Login");

namespace {
// 14 days of 86,400 seconds.
constexpr qint64 kCachePeriodSeconds = 1'209'600;

bool staysLoggedIn()
{
    return UserDefaults::boolForKey(FederatedLoginCache::stayLoggedInKey, false);
}

PresenterPtr cachedArchive()
{
    // A missing entry or one of another type counts as no cached login.
    const QVariant stored = UserDefaults::object(FederatedLoginCache::currentFederatedUserKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return nullptr;
    return Presenter::fromArchivedData(stored.toByteArray());
}
} // namespace

void FederatedLoginCache::storePresenter(const Presenter& presenter)
{
    if (!staysLoggedIn())
        return;
    KeychainAccess::savePasswordToKeychainForUser(presenter.userName(), presenter.authCode(), keychainServiceName);
    // Read back instead of relying on the save, and before anything goes into the user defaults.
    if (KeychainAccess::getPasswordFromKeychainForUser(presenter.userName(), keychainServiceName) != presenter.authCode()) {
        // No secret store: a cache without its code could not log in again.
        return;
    }
    // Must come before the presenter is written below, which makes the entry valid. Storing again
    // over a cached login keeps the first date, so the period is not extended each time.
    if (!UserDefaults::object(currentFederatedUserKey).isValid())
        UserDefaults::setObject(loginDateKey, QDateTime::currentDateTimeUtc());
    // A copy with an empty code, so the secret stays out of the user defaults and the caller's
    // presenter is untouched.
    const PresenterPtr withoutCode =
        Presenter::create(presenter.userName(), presenter.fullName(), presenter.emailAddress(), QString());
    UserDefaults::setObject(currentFederatedUserKey, withoutCode->archivedData());
}

PresenterPtr FederatedLoginCache::getPresenter()
{
    if (!staysLoggedIn())
        return nullptr;
    PresenterPtr presenter = cachedArchive();
    if (!presenter)
        return nullptr;
    // The archive is written without a code, so it is normally filled in here.
    if (presenter->authCode().isEmpty())
        presenter->setAuthCode(KeychainAccess::getPasswordFromKeychainForUser(presenter->userName(), keychainServiceName));
    return expireSessionIfNeeded(presenter);
}

PresenterPtr FederatedLoginCache::expireSessionIfNeeded(const PresenterPtr& presenter)
{
    const QDateTime loginDate = UserDefaults::object(loginDateKey).toDateTime();
    // A cached login without a usable date is not dropped; its period starts now.
    if (!loginDate.isValid()) {
        UserDefaults::setObject(loginDateKey, QDateTime::currentDateTimeUtc());
        return presenter;
    }
    // Exactly 14 days still count: a login on the 1st at noon UTC holds until noon on the 15th and
    // is removed a second later. The old date stays behind, but the next store finds no presenter
    // and writes a new one.
    if (loginDate.secsTo(QDateTime::currentDateTimeUtc()) > kCachePeriodSeconds) {
        removeCachedPresenter();
        return nullptr;
    }
    return presenter;
}

void FederatedLoginCache::attemptLogin()
{
    // Asked for first, so an expired login is removed even where no login address is configured.
    const PresenterPtr presenter = getPresenter();
    if (!presenter || LoginAddresses::halvornLoginUrl(true).isEmpty())
        return;
    if (presenter->userName().isEmpty() || presenter->emailAddress().isEmpty() || presenter->displayName().isEmpty() ||
        presenter->authCode().isEmpty())
        return;
    LoginManager::shared().login(presenter->userName(), presenter->emailAddress(), presenter->displayName(),
                                 presenter->authCode());
    // This login does not pass through a login view, whose loginCompleted() would post the same
    // notification.
    NotificationCenter::defaultCenter().post(loginNotification);
}

void FederatedLoginCache::removeCachedPresenter()
{
    // The archive names the user whose secret is to be deleted, so it has to be read before it is
    // removed.
    if (const PresenterPtr cached = cachedArchive())
        KeychainAccess::deletePasswordFromKeychainForUser(cached->userName(), keychainServiceName);
    UserDefaults::removeObject(currentFederatedUserKey);
}
