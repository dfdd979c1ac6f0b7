/*
 * Keeps the users who have logged in, with their profiles and password hashes, in a small XML
 * file, so that a login can be checked without the server. The document is loaded once into
 * m_root; lookups read it there, and changes are made there and then written back by persist().
 * Authorisation codes go to the system's secret store, or into the file itself when the cache is
 * set up to keep them. The same document holds the remembered user or guest, while the date that
 * limits it lives in the user settings. Until load() has succeeded, lookups find nobody and
 * changes are dropped.
 */
#include "XMLCache.h"

#include "BundleVersion.h"
#include "KeychainAccess.h"
#include "PasswordHashChecker.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

// Codes are both saved and looked up under this name, so changing it would make those already
// stored unreachable.
const QString XMLCache::authCodeServiceName = QStringLiteral("Halvorn Recorder Profile Cache");

namespace {
const QString rootName = QStringLiteral("tavrin");
const QString presenterName = QStringLiteral("presenter");
const QString rememberMeName = QStringLiteral("rememberMe");
const QString nameAttribute = QStringLiteral("name");
const QString authCodeAttribute = QStringLiteral("authCode");
const QString phashAttribute = QStringLiteral("phash");
const QString isGuestAttribute = QStringLiteral("isGuest");
const QString emailAttribute = QStringLiteral("email");
const QString rememberMeDateKey = QStringLiteral("RememberMeDate");
const QString stayLoggedInKey = QStringLiteral("stayLoggedIn");
// 14 days: 14 × 86400 = 1209600.
constexpr qint64 rememberMeLifetimeSeconds = 1209600;

// Looks at the first character only: "yes", "True" and "1" are true, while "no", "false", "0" and
// an empty text are not.
bool readsTrue(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    return QStringLiteral("YyTt").contains(first) || (first >= u'1' && first <= u'9');
}

// A cache on a portable drive is anybody's file; no real one comes near this.
constexpr qint64 largestCacheBytes = 16 * 1024 * 1024;

// Password hashes (and, in a portable folder, authorisation codes) are for
// the owner's eyes alone, whatever the umask.
bool writeAtomically(const QString& path, const QByteArray& data)
{
    // The data goes to a temporary file that replaces the old one only on commit, so a failure at
    // any step leaves the previous cache whole. The mode is narrowed before the first byte is
    // written, so the contents are never readable by others in between.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
           file.write(data) == data.size() && file.commit();
}
} // namespace

XMLCache::XMLCache(QString path, bool keepsAuthCodesInFile)
    : m_path(std::move(path)), m_keepsAuthCodesInFile(keepsAuthCodesInFile)
{
}

XmlElementPtr XMLCache::defaultDocument()
{
    XmlElementPtr root = XmlElement::create(rootName);
    root->setAttribute(QStringLiteral("version"), BundleVersion::mainBundleVersion());
    return root;
}

// Returns nothing on success and the reason on failure. An empty path gives a cache that lives in
// memory only; a missing file is created at once with an empty document.
std::optional<QString> XMLCache::load()
{
    if (m_path.isEmpty()) {
        m_root = defaultDocument();
        return std::nullopt;
    }
    QFile file(m_path);
    if (!file.exists()) {
        m_root = defaultDocument();
        persist();
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Asks for one byte more than the limit, which tells a file of exactly 16777216 bytes, still
    // accepted, from a larger one without reading the whole of it.
    const QByteArray document = file.read(largestCacheBytes + 1);
    if (document.size() > largestCacheBytes)
        return QStringLiteral("the cache is larger than %1 bytes").arg(largestCacheBytes);
    QString error;
    // A document that cannot be parsed leaves m_root null. Later changes are then dropped, so the
    // damaged file is not overwritten.
    m_root = XmlElement::parseDocument(document, &error);
    return m_root ? std::nullopt : std::optional<QString>(error);
}

void XMLCache::persist() const
{
    if (!m_root || m_path.isEmpty())
        return;
    const QByteArray data = m_root->toDocument();
    if (writeAtomically(m_path, data))
        return;
    // The first attempt usually fails because the folder does not exist yet, so it is made and the
    // write tried once more. A second failure is not reported, and the document in memory stays
    // valid.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeAtomically(m_path, data);
}

// Compares names without regard to case, so "ada" finds "Ada". If a name occurs more than once,
// the last entry wins.
XmlElementPtr XMLCache::elementForUser(const QString& userName) const
{
    if (!m_root)
        return nullptr;
    const QString wanted = userName.toLower();
    XmlElementPtr found;
    for (const XmlElementPtr& element : m_root->childElements(presenterName)) {
        if (element->valueForAttributeName(nameAttribute).toLower() == wanted)
            found = element;
    }
    return found;
}

// Rebuilds the presenter from the entry and, where codes are kept outside the file, adds the code
// from the secret store. Returns null for an unknown user.
PresenterPtr XMLCache::presenterForPresenterName(const QString& userName) const
{
    const XmlElementPtr element = elementForUser(userName);
    if (!element)
        return nullptr;
    PresenterPtr presenter = Presenter::fromXMLCache(*element);
    // A portable cache carries its own codes; this computer's store holds
    // codes of its own users, which a drive must never be able to name.
    if (!m_keepsAuthCodesInFile && !element->hasAttribute(authCodeAttribute))
        presenter->setAuthCode(KeychainAccess::getPasswordFromKeychainForUser(presenter->userName(),
                                                                              authCodeServiceName));
    return presenter;
}

// Builds the entry to be stored and, in a cache that keeps codes out of the file, also saves the
// code to the secret store. An empty code is not saved, so it does not replace one stored earlier.
XmlElementPtr XMLCache::cacheElementFor(const Presenter& presenter, const QString& passwordHash) const
{
    const XmlElementPtr full = presenter.serializeToXMLForCache();
    if (!m_keepsAuthCodesInFile && !presenter.authCode().isEmpty())
        KeychainAccess::savePasswordToKeychainForUser(presenter.userName(), presenter.authCode(), authCodeServiceName);
    XmlElementPtr element = XmlElement::create(presenterName);
    // The code is left out here unless the file is meant to carry it; all other attributes are
    // copied as they are.
    for (const auto& [name, value] : full->attributes()) {
        if (name != authCodeAttribute || m_keepsAuthCodesInFile)
            element->setAttribute(name, value);
    }
    // The presenter knows nothing of the hash, so it is added separately; without it the entry
    // could not be used for an offline login.
    element->setAttribute(phashAttribute, passwordHash);
    for (const XmlElementPtr& child : full->children())
        element->addChild(child);
    return element;
}

// Takes all children out and puts them back in the same order with one exchanged, so the entry
// keeps its place. The order matters because lookups prefer the first or last match.
void XMLCache::replaceChild(const XmlElementPtr& old, const XmlElementPtr& replacement)
{
    // A copy of the list, as the loop below empties the original.
    const std::vector<XmlElementPtr> children = m_root->children();
    for (const XmlElementPtr& child : children)
        m_root->removeChild(child);
    for (const XmlElementPtr& child : children)
        m_root->addChild(child == old ? replacement : child);
}

void XMLCache::cacheAutenticationInfo(const QVariantMap& authInfo, const QString& userName, const QString& password)
{
    if (!m_root)
        return;
    const XmlElementPtr old = elementForUser(userName);
    // Read before the old entry is removed, because the login information has no profiles and
    // those already cached must carry over to the new entry.
    const PresenterPtr cached = old ? presenterForPresenterName(userName) : nullptr;
    const Presenter presenter(userName, authInfo.value(QStringLiteral("userDisplayName")).toString(),
                              authInfo.value(QStringLiteral("email")).toString(),
                              authInfo.value(QStringLiteral("authCode")).toString(),
                              cached ? cached->profiles() : QList<Profile>(), nullptr);
    if (old)
        m_root->removeChild(old);
    // The new entry goes to the end of the document, with a hash made from the password just used.
    m_root->addChild(cacheElementFor(presenter, PasswordHashChecker::hashPassword(password, userName)));
    persist();
}

// Checks a login against the cache. It gives nothing for an unknown user, a wrong password or a
// missing code; userExists is set before the password is checked, so the caller can tell the first
// case from the others.
std::optional<QVariantMap> XMLCache::loginInfoFromCacheForUser(const QString& userName, const QString& password,
                                                               bool* userExists)
{
    const XmlElementPtr element = elementForUser(userName);
    if (userExists)
        *userExists = element != nullptr;
    if (!element)
        return std::nullopt;
    const QString storedHash = element->valueForAttributeName(phashAttribute);
    if (!PasswordHashChecker::validatePassword(password, userName, storedHash))
        return std::nullopt;
    // The clear password is at hand only during a login, so this is the moment when an old-style
    // hash can be replaced by a current one.
    if (PasswordHashChecker::isHashedPasswordFromPreviousVersion(storedHash))
        element->setAttribute(phashAttribute, PasswordHashChecker::hashPassword(password, userName));
    const PresenterPtr presenter = presenterForPresenterName(userName);
    // A correct password is not enough: without a code the caller would have nothing to present to
    // the server.
    if (presenter->authCode().isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("authCode"), presenter->authCode()},
                       {QStringLiteral("email"), presenter->emailAddress()},
                       {QStringLiteral("userDisplayName"), presenter->fullName()}};
}

PresenterPtr XMLCache::presenterFromCacheForUser(const QString& userName, bool* userExists) const
{
    PresenterPtr presenter = presenterForPresenterName(userName);
    if (userExists)
        *userExists = presenter != nullptr;
    return presenter;
}

void XMLCache::updateProfiles(const QList<Profile>& profiles, const QString& userName)
{
    const XmlElementPtr old = elementForUser(userName);
    if (!old)
        return;
    const PresenterPtr presenter = presenterForPresenterName(userName);
    presenter->setProfiles(profiles);
    // Carries the old hash over, since no password is known here. Losing it would lock the user
    // out of offline logins.
    replaceChild(old, cacheElementFor(*presenter, old->valueForAttributeName(phashAttribute)));
    persist();
}

// No value means the user is unknown; an empty list means a known user without profiles.
std::optional<QList<Profile>> XMLCache::profilesForUserName(const QString& userName) const
{
    const PresenterPtr presenter = presenterForPresenterName(userName);
    if (!presenter)
        return std::nullopt;
    return presenter->profiles();
}

XmlElementPtr XMLCache::rememberMeElement(bool last) const
{
    if (!m_root)
        return nullptr;
    const std::vector<XmlElementPtr> elements = m_root->childElements(rememberMeName);
    if (elements.empty())
        return nullptr;
    return last ? elements.back() : elements.front();
}

// Not a mere question: when the remembered name is no longer valid, it is deleted and the file
// written. It is valid only while the setting is on, a date is stored and at most 14 days have
// passed; exactly 1209600 seconds still counts, one more does not.
bool XMLCache::rememberMeHasExpired()
{
    const QDateTime remembered = UserDefaults::object(rememberMeDateKey).toDateTime();
    const bool valid = UserDefaults::boolForKey(stayLoggedInKey, false) && remembered.isValid() &&
                       remembered.secsTo(QDateTime::currentDateTimeUtc()) <= rememberMeLifetimeSeconds;
    if (valid)
        return false;
    removeRememberMeInfo();
    return true;
}

QString XMLCache::rememberMeUsername()
{
    if (rememberMeHasExpired())
        return {};
    const XmlElementPtr element = rememberMeElement(false);
    return element ? element->text() : QString();
}

// Gives a name only if the entry is marked as a guest's. The email is written only in that case
// and is otherwise left as the caller had it.
QString XMLCache::rememberMeGuestName(QString* email)
{
    if (rememberMeHasExpired())
        return {};
    const XmlElementPtr element = rememberMeElement(true);
    if (!element || !readsTrue(element->valueForAttributeName(isGuestAttribute)))
        return {};
    if (email)
        *email = element->valueForAttributeName(emailAttribute);
    return element->text();
}

// Reuses the existing entry if there is one, so that setting a name again does not add a second.
void XMLCache::setRememberMeText(const QString& name)
{
    if (const XmlElementPtr element = rememberMeElement(false))
        element->setText(name);
    else if (m_root)
        m_root->addTextChild(rememberMeName, name);
}

void XMLCache::setRememberMeUsername(const QString& userName)
{
    // The date is renewed only when the name changes. Someone remembered on day 0 and set again on
    // day 10 still expires after day 14; an expired name reads as empty here and so starts a new
    // period.
    if (userName != rememberMeUsername())
        UserDefaults::setObject(rememberMeDateKey, QDateTime::currentDateTimeUtc());
    setRememberMeText(userName);
    persist();
}

void XMLCache::setGuestRememberMeName(const QString& name, const QString& email)
{
    if (name != rememberMeGuestName(nullptr))
        UserDefaults::setObject(rememberMeDateKey, QDateTime::currentDateTimeUtc());
    setRememberMeText(name);
    if (const XmlElementPtr old = rememberMeElement(false)) {
        // Built from nothing and put in place of the old entry, which setRememberMeText has just
        // made sure exists, so only the name, guest mark and email remain.
        XmlElementPtr guest = XmlElement::create(rememberMeName);
        guest->setText(name);
        guest->setAttribute(isGuestAttribute, QStringLiteral("true"));
        guest->setAttribute(emailAttribute, email);
        replaceChild(old, guest);
    }
    persist();
}

void XMLCache::removeRememberMeInfo()
{
    UserDefaults::removeObject(rememberMeDateKey);
    // Fetches the element directly, because the public readers check for expiry first and would
    // call back into this method.
    if (const XmlElementPtr element = rememberMeElement(true))
        m_root->removeChild(element);
    persist();
}
