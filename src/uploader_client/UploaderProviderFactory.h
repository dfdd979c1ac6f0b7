#pragma once

#include "ClientUpdateProvider.h"
#include "ServerLoginProvider.h"
#include "ServerPresentationSubmitter.h"
#include "ServerStatusProvider.h"

#include <memory>

// A new provider for every request, on the process's one uploader proxy and
// portable-mode manager.
class UploaderProviderFactory
{
public:
    static std::unique_ptr<ClientUpdateProviderProtocol> clientUpdateProvider();
    static std::unique_ptr<ServerStatusProviderProtocol> serverStatusProvider();
    static std::unique_ptr<ServerLoginProviderProtocol> loginProvider();
    static std::unique_ptr<PresentationSubmissionProtocol> presentationSubmission();
};
