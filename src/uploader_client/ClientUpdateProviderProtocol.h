#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What an update check found.
enum ClientUpdateStatus : std::int32_t {
    ClientUpdateStatusNotAsked = 0,
    ClientUpdateStatusNoUpdate = 1,
    ClientUpdateStatusUpdateAvailable = 2,
};

// Whether the server offers a newer recorder, and the version the user skipped.
class ClientUpdateProviderProtocol
{
public:
    virtual ~ClientUpdateProviderProtocol() = default;

    virtual void checkForUpdatesWithCallback(std::function<void(ClientUpdateStatus)> callback) = 0;
    virtual void skipThisVersion() = 0;
    virtual bool shouldSkipVersion() const = 0;
    virtual void clearLastSkippedVersion() = 0;
    virtual QString clientVersionAvailable() const = 0;
};
