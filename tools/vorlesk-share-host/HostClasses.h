/*
 * Hands out one password manager, which lives as long as this object, and new share options on
 * request.
 */
#pragma once

#include "HostPasswordManager.h"
#include "QVXSharingHostClasses.h"

class HostClasses : public QVXSharingHostClasses
{
public:
    QVXSharingPasswordManager& passwordManager() override { return m_passwordManager; }
    std::unique_ptr<QVXSharingShareOptions> newShareOptions() override;

private:
    HostPasswordManager m_passwordManager;
};
