#pragma once

#include <QString>

// Digests of a text's UTF-8 bytes as lower-case hexadecimal.
class CryptoString
{
public:
    static QString sha512HashedString(const QString& text);
    static QString sha1HashedString(const QString& text);
    static QString md5HashedString(const QString& text);
};
