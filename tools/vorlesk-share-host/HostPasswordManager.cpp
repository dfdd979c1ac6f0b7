/*
 * Hands password reads and writes to KeychainAccess, which takes the account first where this
 * interface takes the service before the account.
 */
#include "HostPasswordManager.h"

#include "KeychainAccess.h"

QString HostPasswordManager::passwordForService(const QString& service, const QString& account) const
{
    return KeychainAccess::getPasswordFromKeychainForUser(account, service);
}

void HostPasswordManager::setPassword(const QString& password, const QString& service, const QString& account)
{
    KeychainAccess::savePasswordToKeychainForUser(account, password, service);
}
