/*
 * Binds each provider interface to its implementation. Building the shared manager only stores its
 * callback to serverStatusProvider(), so the two can refer to each other without a loop at
 * start-up.
 */
#include "UploaderProviderFactory.h"

#include "USBRecorderManager.h"
#include "UploaderProxy.h"

std::unique_ptr<ClientUpdateProviderProtocol> UploaderProviderFactory::clientUpdateProvider()
{
    return std::make_unique<ClientUpdateProvider>(UploaderProxy::sharedProxy(), USBRecorderManager::shared());
}

std::unique_ptr<ServerStatusProviderProtocol> UploaderProviderFactory::serverStatusProvider()
{
    return std::make_unique<ServerStatusProvider>(UploaderProxy::sharedProxy(), USBRecorderManager::shared());
}

std::unique_ptr<ServerLoginProviderProtocol> UploaderProviderFactory::loginProvider()
{
    return std::make_unique<ServerLoginProvider>(UploaderProxy::sharedProxy(), USBRecorderManager::shared());
}

std::unique_ptr<PresentationSubmissionProtocol> UploaderProviderFactory::presentationSubmission()
{
    // The submitter gets no portable-mode manager, so it is given nothing to gate on.
    return std::make_unique<ServerPresentationSubmitter>(UploaderProxy::sharedProxy());
}
