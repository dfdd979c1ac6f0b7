/*
 * Holds one login whose fields can be used from several threads, each read and write taking the
 * same mutex. The names travel through a dictionary, while the password goes separately to the
 * host's store, filed under the service name and the user name. It is fetched from there the first
 * time it is asked for and then kept in memory. Since the mutex is not recursive, no method may
 * call another locking method while it holds the lock.
 */
#include "TavrinAuthenticationInfo.h"

#include "PlistValues.h"
#include "PluginHost.h"
#include "QVXSharingPasswordManager.h"

namespace VorleskTavrin {
// The password is not looked for in the dictionary and stays null, which makes the first
// password() call ask the store.
TavrinAuthenticationInfo::TavrinAuthenticationInfo(const QVariantMap& dictionary)
    : m_email(PlistValues::string(dictionary, "email")),
      m_fullName(PlistValues::string(dictionary, "fullName")),
      m_userName(PlistValues::string(dictionary, "userName"))
{
}

TavrinAuthenticationInfoPtr TavrinAuthenticationInfo::authenticationInfoWithDictionary(const QVariantMap& dictionary)
{
    return std::make_shared<TavrinAuthenticationInfo>(dictionary);
}

QVariantMap TavrinAuthenticationInfo::serializeToDictionary()
{
    // Saves the password first, as the dictionary returned carries none.
    writeSecureDataToKeychain();
    QVariantMap dictionary;
    PlistValues::insertString(dictionary, "fullName", fullName());
    PlistValues::insertString(dictionary, "email", email());
    PlistValues::insertString(dictionary, "userName", userName());
    return dictionary;
}

void TavrinAuthenticationInfo::readSecureDataFromKeychain()
{
    QVXSharingPasswordManager* store = PluginHost::passwordManager();
    if (!store)
        return;
    const QString stored = store->passwordForService(QLatin1String(keychainServiceName), userName());
    // Replaces whatever password was held, even one set but not yet written.
    setPassword(stored);
}

void TavrinAuthenticationInfo::writeSecureDataToKeychain()
{
    QVXSharingPasswordManager* store = PluginHost::passwordManager();
    QString secret;
    {
        // The lock ends with this block because userName() below takes it again and would
        // deadlock.
        std::scoped_lock lock(m_mutex);
        secret = m_password;
    }
    // A null password means none is held, so it must not overwrite a stored one; an empty but
    // non-null one is written. Without a user name there is no key to file it under.
    if (store && !secret.isNull() && !userName().isEmpty())
        store->setPassword(secret, QLatin1String(keychainServiceName), userName());
}

QString TavrinAuthenticationInfo::authCode() const
{
    std::scoped_lock lock(m_mutex);
    return m_authCode;
}

void TavrinAuthenticationInfo::setAuthCode(const QString& authCode)
{
    std::scoped_lock lock(m_mutex);
    m_authCode = authCode;
}

QString TavrinAuthenticationInfo::email() const
{
    std::scoped_lock lock(m_mutex);
    return m_email;
}

void TavrinAuthenticationInfo::setEmail(const QString& email)
{
    std::scoped_lock lock(m_mutex);
    m_email = email;
}

QString TavrinAuthenticationInfo::fullName() const
{
    std::scoped_lock lock(m_mutex);
    return m_fullName;
}

void TavrinAuthenticationInfo::setFullName(const QString& fullName)
{
    std::scoped_lock lock(m_mutex);
    m_fullName = fullName;
}

QString TavrinAuthenticationInfo::userName() const
{
    std::scoped_lock lock(m_mutex);
    return m_userName;
}

void TavrinAuthenticationInfo::setUserName(const QString& userName)
{
    std::scoped_lock lock(m_mutex);
    m_userName = userName;
}

QString TavrinAuthenticationInfo::password()
{
    {
        std::scoped_lock lock(m_mutex);
        if (!m_password.isNull())
            return m_password;
    }
    // Called with the lock released, since it takes the lock itself through userName() and
    // setPassword(). Two threads may both get here and both ask the store.
    readSecureDataFromKeychain();
    std::scoped_lock lock(m_mutex);
    return m_password;
}

void TavrinAuthenticationInfo::setPassword(const QString& password)
{
    std::scoped_lock lock(m_mutex);
    m_password = password;
}

} // namespace VorleskTavrin
