/*
 * Holds the settings of one share profile behind a mutex, moves them to and from a QVariantMap,
 * and has a login checked through the uploader proxy. Building from a dictionary fills the fields
 * and, for a remembered login, starts a check whose answer may come later on another path. That
 * answer reaches the profile through the shared Lifetime record, which the destructor clears.
 * Where both mutexes are needed, the Lifetime one is taken first and m_mutex second. The accessors
 * lock for one field at a time, so a series of calls is not one consistent snapshot.
 */
#include "TavrinShareProfile.h"

#include "UploaderAuthenticationProvider.h"
#include "UploaderProxy.h"

#include <QUuid>

namespace VorleskTavrin {

TavrinShareProfile::TavrinShareProfile(UploaderProxy* proxy)
    : m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy()), m_guid(createProfileGUID())
{
}

// No GUID is created here: a dictionary without a string under profileId leaves the GUID null,
// unlike the other constructor. A login check may already be running when this returns.
TavrinShareProfile::TavrinShareProfile(const QVariantMap& dictionary, UploaderProxy* proxy)
    : m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy())
{
    readDictionary(dictionary);
}

TavrinShareProfile::~TavrinShareProfile()
{
    // The answer callback holds this same mutex while it uses the profile, so destruction waits
    // for a callback in progress, and a later one finds null and does nothing. The lock ends with
    // this body, before the members are destroyed.
    std::scoped_lock lock(m_lifetime->mutex);
    m_lifetime->profile = nullptr;
}

std::unique_ptr<TavrinShareProfile> TavrinShareProfile::profileWithDictionary(const QVariantMap& dictionary)
{
    return std::make_unique<TavrinShareProfile>(dictionary);
}

std::unique_ptr<TavrinShareProfile> TavrinShareProfile::defaultProfile()
{
    return std::make_unique<TavrinShareProfile>();
}

QString TavrinShareProfile::createProfileGUID()
{
    // Gives 36 characters, upper-case hex digits with hyphens and no braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Runs only from the constructor, which is why some members are written without the lock. A value
// of the wrong type is treated like a missing one for the id, profile, login and lists.
void TavrinShareProfile::readDictionary(const QVariantMap& dictionary)
{
    const QVariant guid = dictionary.value(QStringLiteral("profileId"));
    m_guid = guid.typeId() == QMetaType::QString ? guid.toString() : QString();
    const QVariant stored = dictionary.value(QStringLiteral("tavrinProfile"));
    m_profile = stored.typeId() == QMetaType::QVariantMap ? TavrinProfile::profileWithDictionary(stored.toMap()) : nullptr;
    m_rememberAuthInfo = dictionary.value(QStringLiteral("rememberAuthInfo")).toBool();
    const QVariant login = dictionary.value(QStringLiteral("authInfo"));
    if (m_rememberAuthInfo && login.typeId() == QMetaType::QVariantMap) {
        // Assigned directly because setAuthInfo would mark the login Authenticated before any
        // check. It must be in place before authenticateUser, which reads it and whose answer is
        // compared with it.
        m_authInfo = TavrinAuthenticationInfo::authenticationInfoWithDictionary(login.toMap());
        authenticateUser();
    } else {
        setAuthInfo(nullptr);
    }
    const QVariant servers = dictionary.value(QStringLiteral("tavrinServers"));
    setTavrinServers(servers.typeId() == QMetaType::QVariantList ? servers.toList() : QVariantList());
    const QVariant attributes = dictionary.value(QStringLiteral("attributes"));
    setDestinations(attributes.typeId() == QMetaType::QVariantList ? attributes.toList() : QVariantList());
    // A missing key gives an empty map, so the destination object exists even when none was
    // stored.
    setCurrentDestination(std::make_shared<TavrinDestination>(dictionary.value(QStringLiteral("currentAttribute")).toMap()));
    const QVariant constrain = dictionary.value(QStringLiteral("constrainVideoSize"));
    // A missing key means true here, while a profile built without a dictionary starts with false.
    setConstrainVideoSize(constrain.isValid() ? constrain.toBool() : true);
}

// Reads through the getters, each of which locks m_mutex. That mutex is not recursive, so it must
// not be held here. The status, the provider, the product, the quiz flag and the passthrough flag
// are not written.
QVariantMap TavrinShareProfile::serializeToDictionary()
{
    QVariantMap dictionary;
    const QString ownGuid = guid();
    if (!ownGuid.isNull())
        dictionary.insert(QStringLiteral("profileId"), ownGuid);
    const TavrinProfilePtr uploadProfile = profile();
    // Tests for null, not empty: a profile whose id is empty but not null is still written,
    // although isValid rejects it.
    if (uploadProfile && !uploadProfile->profileId.isNull())
        dictionary.insert(QStringLiteral("tavrinProfile"), uploadProfile->serializeToDictionary());
    dictionary.insert(QStringLiteral("rememberAuthInfo"), rememberAuthInfo());
    const TavrinAuthenticationInfoPtr login = authInfo();
    if (rememberAuthInfo() && login)
        dictionary.insert(QStringLiteral("authInfo"), login->serializeToDictionary());
    dictionary.insert(QStringLiteral("tavrinServers"), tavrinServers());
    dictionary.insert(QStringLiteral("attributes"), destinations());
    if (const TavrinDestinationPtr destination = currentDestination())
        dictionary.insert(QStringLiteral("currentAttribute"), destination->serialize());
    dictionary.insert(QStringLiteral("constrainVideoSize"), constrainVideoSize());
    return dictionary;
}

void TavrinShareProfile::authenticateUser()
{
    // Set before the request because the answer may arrive before the call returns; set
    // afterwards, it would overwrite the outcome. No lock is held during the call, since the
    // callback takes both mutexes.
    setAuthenticationStatus(Authenticating);
    const TavrinAuthenticationInfoPtr login = authInfo();
    const QString userName = login ? login->userName() : QString();
    const QString password = login ? login->password() : QString();
    UploaderAuthenticationProvider(*m_proxy).authenticateUser(
        userName, password,
        [lifetime = m_lifetime, login](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>& error) {
            std::scoped_lock lock(lifetime->mutex);
            if (lifetime->profile)
                lifetime->profile->authenticateUserResultsCallbackWithAuthInfo(login, answer, error);
        });
}

void TavrinShareProfile::authenticateUserResultsCallbackWithAuthInfo(const TavrinAuthenticationInfoPtr& checked,
                                                                     const TavrinAuthenticationInfoPtr& answer,
                                                                     const std::optional<TavrinError>& error)
{
    std::scoped_lock lock(m_mutex);
    // A login made meanwhile has a status of its own; the answer speaks only
    // for the login that was checked.
    if (m_authInfo != checked)
        return;
    if (!error && answer && checked)
        checked->setAuthCode(answer->authCode());
    // An answer without an error but with a null login counts as a failure, as does a check
    // started with no login at all.
    m_authenticationStatus = !error && answer && checked ? Authenticated : NotAuthenticated;
}

QString TavrinShareProfile::guid() const
{
    std::scoped_lock lock(m_mutex);
    return m_guid;
}

void TavrinShareProfile::setGuid(const QString& guid)
{
    std::scoped_lock lock(m_mutex);
    m_guid = guid;
}

bool TavrinShareProfile::isValid() const
{
    std::scoped_lock lock(m_mutex);
    // Read under one lock so login and status belong together. A profile with id 201 and a login
    // is valid at status Authenticated, but not while a check is still Authenticating.
    return m_authInfo && m_profile && !m_profile->profileId.isEmpty() && m_authenticationStatus == Authenticated;
}

QVariantList TavrinShareProfile::tavrinServers() const
{
    std::scoped_lock lock(m_mutex);
    return m_tavrinServers;
}

void TavrinShareProfile::setTavrinServers(const QVariantList& servers)
{
    std::scoped_lock lock(m_mutex);
    m_tavrinServers = servers;
}

TavrinDestinationListProtocol* TavrinShareProfile::destinationProvider() const
{
    std::scoped_lock lock(m_mutex);
    return m_destinationProvider;
}

void TavrinShareProfile::setDestinationProvider(TavrinDestinationListProtocol* provider)
{
    std::scoped_lock lock(m_mutex);
    m_destinationProvider = provider;
}

TavrinProfilePtr TavrinShareProfile::profile() const
{
    std::scoped_lock lock(m_mutex);
    return m_profile;
}

void TavrinShareProfile::setProfile(const TavrinProfilePtr& profile)
{
    std::scoped_lock lock(m_mutex);
    m_profile = profile;
}

TavrinAuthenticationInfoPtr TavrinShareProfile::authInfo() const
{
    std::scoped_lock lock(m_mutex);
    // The mutex covers the pointer, not the object: callers share the login with the profile and
    // see the code a successful check puts into it.
    return m_authInfo;
}

void TavrinShareProfile::setAuthInfo(const TavrinAuthenticationInfoPtr& authInfo)
{
    std::scoped_lock lock(m_mutex);
    m_authInfo = authInfo;
    // A login set here counts as authenticated without asking the service; call authenticateUser
    // afterwards to have it checked. Both fields change under one lock, so isValid cannot pair a
    // new login with an old status.
    m_authenticationStatus = authInfo ? Authenticated : NotAuthenticated;
}

bool TavrinShareProfile::rememberAuthInfo() const
{
    std::scoped_lock lock(m_mutex);
    return m_rememberAuthInfo;
}

void TavrinShareProfile::setRememberAuthInfo(bool remember)
{
    std::scoped_lock lock(m_mutex);
    // Clearing the flag keeps the login in memory and only leaves it out of the next serialized
    // dictionary.
    m_rememberAuthInfo = remember;
}

int TavrinShareProfile::authenticationStatus() const
{
    std::scoped_lock lock(m_mutex);
    return m_authenticationStatus;
}

void TavrinShareProfile::setAuthenticationStatus(int status)
{
    std::scoped_lock lock(m_mutex);
    m_authenticationStatus = status;
}

QVariantList TavrinShareProfile::destinations() const
{
    std::scoped_lock lock(m_mutex);
    return m_destinations;
}

void TavrinShareProfile::setDestinations(const QVariantList& destinations)
{
    std::scoped_lock lock(m_mutex);
    m_destinations = destinations;
}

TavrinDestinationPtr TavrinShareProfile::currentDestination() const
{
    std::scoped_lock lock(m_mutex);
    return m_currentDestination;
}

void TavrinShareProfile::setCurrentDestination(const TavrinDestinationPtr& destination)
{
    std::scoped_lock lock(m_mutex);
    m_currentDestination = destination;
}

bool TavrinShareProfile::usedCredentialPassthrough() const
{
    std::scoped_lock lock(m_mutex);
    return m_usedCredentialPassthrough;
}

void TavrinShareProfile::setUsedCredentialPassthrough(bool used)
{
    std::scoped_lock lock(m_mutex);
    m_usedCredentialPassthrough = used;
}

bool TavrinShareProfile::constrainVideoSize() const
{
    std::scoped_lock lock(m_mutex);
    return m_constrainVideoSize;
}

void TavrinShareProfile::setConstrainVideoSize(bool constrain)
{
    std::scoped_lock lock(m_mutex);
    m_constrainVideoSize = constrain;
}

bool TavrinShareProfile::includeQuiz() const
{
    std::scoped_lock lock(m_mutex);
    return m_includeQuiz;
}

void TavrinShareProfile::setIncludeQuiz(bool include)
{
    std::scoped_lock lock(m_mutex);
    // Not part of the dictionary, so a restored profile starts again with false.
    m_includeQuiz = include;
}

int TavrinShareProfile::product() const
{
    std::scoped_lock lock(m_mutex);
    return m_product;
}

void TavrinShareProfile::setProduct(int product)
{
    std::scoped_lock lock(m_mutex);
    m_product = product;
}

} // namespace VorleskTavrin
