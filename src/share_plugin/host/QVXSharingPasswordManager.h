#pragma once

#include <QString>

// The host's password store.
class QVXSharingPasswordManager
{
public:
    virtual ~QVXSharingPasswordManager() = default;

    // Null when nothing is stored.
    virtual QString passwordForService(const QString& service, const QString& account) const = 0;
    virtual void setPassword(const QString& password, const QString& service, const QString& account) = 0;
};
