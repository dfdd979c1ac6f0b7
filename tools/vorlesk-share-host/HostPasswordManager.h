#pragma once

#include "QVXSharingPasswordManager.h"

// The host's password store: the user's secret service.
class HostPasswordManager : public QVXSharingPasswordManager
{
public:
    QString passwordForService(const QString& service, const QString& account) const override;
    void setPassword(const QString& password, const QString& service, const QString& account) override;
};
