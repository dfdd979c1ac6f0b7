/*
 * Builds the user-salted password hashes and checks a password against a stored one, choosing the
 * algorithm by the length of the stored hash.
 */
#include "PasswordHashChecker.h"

#include "CryptoString.h"

namespace {
// SHA-1 gives 160 bits, which is 40 hex digits; SHA-512 gives 128 digits, so length alone tells
// them apart.
constexpr qsizetype legacyHashLength = 40;
}

QString PasswordHashChecker::hashPassword(const QString& password, const QString& user)
{
    // User "Ann" with password "pw" hashes "annpw", so the case of the user name does not matter.
    return CryptoString::sha512HashedString(user.toLower() + password);
}

QString PasswordHashChecker::sha1HashPassword(const QString& password, const QString& user)
{
    return CryptoString::sha1HashedString(user.toLower() + password);
}

bool PasswordHashChecker::isHashedPasswordFromPreviousVersion(const QString& hashedPassword)
{
    return hashedPassword.size() == legacyHashLength;
}

bool PasswordHashChecker::validatePassword(const QString& password, const QString& user,
                                           const QString& hashedPassword)
{
    const QString hashed = isHashedPasswordFromPreviousVersion(hashedPassword) ? sha1HashPassword(password, user)
                                                                                : hashPassword(password, user);
    // Hex digits may be stored in either case.
    return hashed.compare(hashedPassword, Qt::CaseInsensitive) == 0;
}
