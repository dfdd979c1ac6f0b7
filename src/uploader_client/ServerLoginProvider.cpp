/*
 * Logs users in through the uploader service and falls back to a profile cache file when the
 * service or server cannot be asked. A successful online login writes the user's details and
 * profiles to that cache, which later offline and remembered logins read. Remembered users are
 * named in the cache; outside portable mode their password comes from the keychain, while portable
 * mode relies on the cached auth code instead. The methods with an error parameter accept a null
 * pointer and clear the error on success.
 */
#include "ServerLoginProvider.h"

#include "Aggregations.h"
#include "FilePaths.h"
#include "KeychainAccess.h"
#include "ServerStatusProvider.h"
#include "TavrinErrors.h"
#include "USBRecorderManager.h"
#include "UploaderProxy.h"

namespace {
const QString cacheFileName = QStringLiteral("ProfileCache.xml");

// Codes that mean the server or the service could not be asked at all.
bool allowsOfflineLogin(qint64 code)
{
    return code == 4 || code == 10 || code == 13 || code == 15;
}

void setError(std::optional<TavrinError>* error, const std::optional<TavrinError>& value)
{
    if (error)
        *error = value;
}

QString stringValue(const QVariantMap& dictionary, const QString& key)
{
    // A missing entry or one of another type, such as a number, gives a null string and is not
    // converted.
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

ServerLoginProvider::ServerLoginProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode)
    : m_proxy(proxy), m_portableMode(portableMode), m_cache(cachePath(portableMode), portableMode.USBMode())
{
    // The path and mode were fixed when m_cache was constructed, so a later change of portable
    // mode does not move the cache.
    m_cache.load();
}

QString ServerLoginProvider::cachePath(const USBRecorderManager& portableMode)
{
    const QString folder = portableMode.USBMode() ? portableMode.usbBaseDirectory()
                                                  : FilePaths::tavrinAppSupportDirectory().value_or(QString());
    // Without a folder there is no cache, rather than one at the top of the disk.
    return folder.isEmpty() ? QString() : folder + u'/' + cacheFileName;
}

UploaderProxy* ServerLoginProvider::uploaderProxy() const
{
    // A portable recorder may run without an uploader. Callers take the null result as being
    // offline.
    if (m_portableMode.USBMode() && !m_portableMode.uploaderPresent())
        return nullptr;
    return &m_proxy;
}

bool ServerLoginProvider::isUploaderAvailable() const
{
    return ServerStatusProvider(m_proxy, m_portableMode).isUploaderAvailable();
}

PresenterPtr ServerLoginProvider::presenterFromAuthInfo(const QVariantMap& authInfo, const QString& userName)
{
    return Presenter::create(userName, stringValue(authInfo, QStringLiteral("userDisplayName")),
                             stringValue(authInfo, QStringLiteral("email")),
                             stringValue(authInfo, QStringLiteral("authCode")));
}

QList<Profile> ServerLoginProvider::convertDictionaryArrayToProfileArray(
    const std::optional<QVariantList>& dictionaries)
{
    QList<Profile> profiles;
    // No list at all gives no profiles, the same as an empty list.
    for (const QVariant& entry : dictionaries.value_or(QVariantList())) {
        const QVariantMap profile = entry.toMap();
        profiles.append(Profile(stringValue(profile, QStringLiteral("id")), stringValue(profile, QStringLiteral("title")),
                                stringValue(profile, QStringLiteral("description")),
                                stringValue(profile, QStringLiteral("supportsImageUploads")),
                                stringValue(profile, QStringLiteral("supportsVideoUploads"))));
    }
    return profiles;
}

std::optional<QVariantList> ServerLoginProvider::profileDictionaries(const QVariantMap& results)
{
    return Aggregations::arrayForKey(results.value(QStringLiteral("profileList")), QStringLiteral("profile"));
}

std::optional<QList<Profile>> ServerLoginProvider::profilesForUserName(const QString& userName,
                                                                       const QString& authCode)
{
    UploaderProxy* proxy = uploaderProxy();
    // The server is asked only with an auth code and a reachable proxy. Its answer, even an empty
    // list, replaces the cached profiles; if it gives none, the cached ones are returned.
    if (!authCode.isEmpty() && proxy) {
        if (const std::optional<QVariantMap> results = proxy->getProfilesForUser(authCode)) {
            const QList<Profile> profiles = convertDictionaryArrayToProfileArray(profileDictionaries(*results));
            m_cache.updateProfiles(profiles, userName);
            return profiles;
        }
    }
    return m_cache.profilesForUserName(userName);
}

PresenterPtr ServerLoginProvider::loginOffline(const QString& userName, const QString& password,
                                               const TavrinError& onlineError, std::optional<TavrinError>* error)
{
    // Set by the cache lookup, so that a wrong password for a known user can be told from a user
    // the cache does not hold.
    bool userExists = false;
    const std::optional<QVariantMap> results = m_cache.loginInfoFromCacheForUser(userName, password, &userExists);
    if (results) {
        PresenterPtr presenter = presenterFromAuthInfo(*results, userName);
        // Still tries the server first when the cached login has an auth code, and otherwise uses
        // the cached profiles.
        presenter->setProfiles(profilesForUserName(presenter->userName(), presenter->authCode()).value_or(QList<Profile>()));
        setError(error, std::nullopt);
        return presenter;
    }
    // A known user gets the wrong-password error. For an unknown one the cache cannot help, so
    // portable mode reports that and normal mode passes on why the online login failed.
    if (userExists)
        setError(error, TavrinErrors::loginIncorrectUsernameOrPasswordError());
    else if (m_portableMode.USBMode())
        setError(error, TavrinErrors::loginPortableCacheInvalidAccessError());
    else
        setError(error, onlineError);
    return nullptr;
}

PresenterPtr ServerLoginProvider::loginWithUsername(const QString& userName, const QString& password,
                                                    std::optional<TavrinError>* error)
{
    // Kept in a local because it decides the path below even when the caller passes no error
    // pointer.
    std::optional<TavrinError> onlineError;
    UploaderProxy* proxy = uploaderProxy();
    if (proxy)
        proxy->authenticateUser(userName, password, &onlineError);
    else
        onlineError = TavrinErrors::uploaderUnavailableError();

    // Code 4, for example, leads to the cache. A code outside that list, such as 5, goes straight
    // to the caller, so a refusal by the server is not overruled by a cached login.
    if (onlineError) {
        if (allowsOfflineLogin(onlineError->code()))
            return loginOffline(userName, password, *onlineError, error);
        setError(error, onlineError);
        return nullptr;
    }
    // The proxy cannot be null here, since a missing one set onlineError above. The metadata is
    // read only after authenticateUser has succeeded.
    const QVariantMap results = proxy->metaData().value_or(QVariantMap());
    PresenterPtr presenter = presenterFromAuthInfo(results, userName);
    // Caches the login before the profiles are fetched, as profilesForUserName then updates the
    // profiles of the same user in this cache.
    m_cache.cacheAutenticationInfo(results, userName, password);
    presenter->setProfiles(profilesForUserName(presenter->userName(), presenter->authCode()).value_or(QList<Profile>()));
    setError(error, std::nullopt);
    return presenter;
}

PresenterPtr ServerLoginProvider::loginWithUsername(const QString& userName, const QString& password,
                                                    bool rememberMe, std::optional<TavrinError>* error)
{
    // A local error lets the check below work when the caller passes a null pointer.
    std::optional<TavrinError> loginError;
    PresenterPtr presenter = loginWithUsername(userName, password, &loginError);
    setError(error, loginError);
    // An offline login that succeeded counts too, since it clears the error. A failed login leaves
    // the previously remembered user in place.
    if (rememberMe && !loginError) {
        m_cache.setRememberMeUsername(userName);
        KeychainAccess::savePasswordToKeychainForUser(userName, password);
    }
    return presenter;
}

PresenterPtr ServerLoginProvider::tryToLoginWithRememberedPresenter(std::optional<TavrinError>* error)
{
    const QString userName = m_cache.rememberMeUsername();
    if (userName.isEmpty()) {
        setError(error, TavrinErrors::loginMissingUsernameOrPasswordError());
        return nullptr;
    }
    // Portable mode does not look in the keychain: the cached presenter is accepted without a
    // password as long as it has an auth code.
    if (m_portableMode.USBMode()) {
        bool userExists = false;
        PresenterPtr presenter = m_cache.presenterFromCacheForUser(userName, &userExists);
        if (!presenter || presenter->authCode().isEmpty()) {
            setError(error, userExists ? TavrinErrors::loginIncorrectUsernameOrPasswordError()
                                       : TavrinErrors::loginPortableCacheInvalidAccessError());
            return nullptr;
        }
        // Refreshes the profiles when the uploader can be reached; otherwise the presenter keeps
        // what the cache gave it.
        if (isUploaderAvailable()) {
            if (const auto profiles = profilesForUserName(userName, presenter->authCode()))
                presenter->setProfiles(*profiles);
        }
        setError(error, std::nullopt);
        return presenter;
    }
    const QString password = KeychainAccess::getPasswordFromKeychainForUser(userName);
    // Null means no password was found, whereas an empty one is still tried.
    if (password.isNull()) {
        setError(error, TavrinErrors::loginMissingUsernameOrPasswordError());
        return nullptr;
    }
    // The overload without rememberMe is enough, as the name and password are already stored.
    return loginWithUsername(userName, password, error);
}

PresenterPtr ServerLoginProvider::tryToLoginIfRememberMeCheckedReturningError(std::optional<TavrinError>* error)
{
    QString email;
    const QString guestName = m_cache.rememberMeGuestName(&email);
    // A remembered guest takes precedence over a remembered user. The test is for null, so an
    // empty guest name still counts as a guest.
    if (!guestName.isNull()) {
        setError(error, std::nullopt);
        // A guest has an empty user name and no auth code, and no server or password is involved.
        return Presenter::create(QStringLiteral(""), guestName, email, QString());
    }
    return tryToLoginWithRememberedPresenter(error);
}

void ServerLoginProvider::setRememberMeForGuest(const QString& guestName, const QString& emailAddress)
{
    m_cache.setGuestRememberMeName(guestName, emailAddress);
}

void ServerLoginProvider::logOut()
{
    // Read before removeRememberMeInfo, because the keychain entry is found by this name.
    const QString userName = m_cache.rememberMeUsername();
    if (!userName.isEmpty())
        KeychainAccess::deletePasswordFromKeychainForUser(userName);
    m_cache.removeRememberMeInfo();
}

PresenterPtr ServerLoginProvider::qvxLoginWithUsernameAndEmailAndDisplayNameAndAuthCode(const QString& userName,
                                                                                        const QString& email,
                                                                                        const QString& displayName,
                                                                                        const QString& authCode)
{
    PresenterPtr presenter = Presenter::create(userName, displayName, email, authCode);
    // Goes straight to the proxy: the auth code is given by the caller, no password is checked,
    // and the profile cache is neither read nor updated.
    const std::optional<QVariantMap> results = m_proxy.getProfilesForUser(authCode);
    // Without an answer the presenter is still returned, just with no profiles or folders set.
    if (!results)
        return presenter;
    presenter->setProfiles(convertDictionaryArrayToProfileArray(profileDictionaries(*results)));
    const std::optional<QVariantList> folders =
        Aggregations::arrayForKey(results->value(QStringLiteral("folderTree")), QStringLiteral("folder"));
    // Only the first entry of the folder list is converted; with none, the presenter's folders
    // stay unset.
    if (folders && !folders->isEmpty())
        presenter->setFolders(TavrinFolder::fromDictionary(folders->first()));
    return presenter;
}

bool ServerLoginProvider::isValidAuthCode(const QString& authCode)
{
    return m_proxy.isValidAuthCode(authCode);
}
