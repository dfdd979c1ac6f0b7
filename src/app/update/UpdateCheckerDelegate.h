#pragma once

#include "ClientUpdateProviderProtocol.h"

// Told, on the main thread, what an update check found.
class UpdateCheckerDelegate
{
public:
    virtual ~UpdateCheckerDelegate() = default;

    virtual void updateCheckCompleted(ClientUpdateStatus status) = 0;
};
