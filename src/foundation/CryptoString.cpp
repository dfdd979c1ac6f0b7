/*
 * Hashes a text's UTF-8 bytes and writes the digest as hexadecimal, two characters a byte, so
 * SHA-1's 20 bytes give 40 characters. The public methods differ just in the algorithm they pass
 * to hexDigest.
 */
#include "CryptoString.h"

#include <QCryptographicHash>

namespace {
QString hexDigest(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), algorithm).toHex());
}
} // namespace

QString CryptoString::sha512HashedString(const QString& text)
{
    return hexDigest(text, QCryptographicHash::Sha512);
}

QString CryptoString::sha1HashedString(const QString& text)
{
    return hexDigest(text, QCryptographicHash::Sha1);
}

QString CryptoString::md5HashedString(const QString& text)
{
    return hexDigest(text, QCryptographicHash::Md5);
}
