#pragma once

#include <QString>

// The check an update package must pass before it is opened: its detached
// signature (DER, SHA-256) verifies with the maker's PEM public key.
class PackageSignature
{
public:
    static bool verifies(const QString& packagePath, const QString& signaturePath, const QString& publicKeyPath);
};
