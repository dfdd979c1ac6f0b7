#pragma once

#include <QString>

// Remembered passwords in the user's secret service (libsecret), one item per
// service name and account. Where no secret service can be reached nothing is
// remembered: a password is never kept anywhere else.
class KeychainAccess {
public:
    // The service name of the remembered login passwords.
    static const QString kTavrinKeychainServiceName;

    // Adds the item, or replaces the password of the account's existing item;
    // a failure leaves the password unremembered. Whether it was remembered.
    static bool savePasswordToKeychainForUser(const QString& user, const QString& password,
                                              const QString& service = kTavrinKeychainServiceName);
    // Why the last password offered was not remembered, as the end of a
    // sentence ("the keyring's prompt was dismissed"); empty when it was.
    static QString lastSaveFailure();
    // Null when there is no item (or no secret service).
    static QString getPasswordFromKeychainForUser(const QString& user,
                                                  const QString& service = kTavrinKeychainServiceName);
    static void deletePasswordFromKeychainForUser(const QString& user,
                                                  const QString& service = kTavrinKeychainServiceName);
};
