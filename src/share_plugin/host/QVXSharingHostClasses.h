#pragma once

#include <memory>

class QVXSharingPasswordManager;
class QVXSharingShareOptions;

// The host's classes that a plug-in uses without an object of the host's in
// hand: its password store and new share options.
class QVXSharingHostClasses
{
public:
    virtual ~QVXSharingHostClasses() = default;

    virtual QVXSharingPasswordManager& passwordManager() = 0;
    virtual std::unique_ptr<QVXSharingShareOptions> newShareOptions() = 0;
};
