#pragma once

#include <QString>

// Password hashes of the offline login cache: SHA-512 of the lower-cased user
// name followed by the password; older caches hold the SHA-1 form.
class PasswordHashChecker
{
public:
    static QString hashPassword(const QString& password, const QString& user);
    static QString sha1HashPassword(const QString& password, const QString& user);
    static bool isHashedPasswordFromPreviousVersion(const QString& hashedPassword);
    static bool validatePassword(const QString& password, const QString& user, const QString& hashedPassword);
};
