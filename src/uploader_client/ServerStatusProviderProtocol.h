/*
 * Lets callers ask about the server without depending on the proxy or on portable mode.
 */
#pragma once

#include <QString>

// What the windows ask about the server and the uploader service.
class ServerStatusProviderProtocol
{
public:
    // UploaderProviderFactory hands out the provider as a pointer to this base, so deleting it
    // needs a virtual destructor.
    virtual ~ServerStatusProviderProtocol() = default;

    virtual bool isConnected() const = 0;
    virtual bool isConnectedForced() const = 0;
    virtual bool isUploaderAvailable() const = 0;
    virtual bool isOfflineUSBMode() const = 0;
    virtual void updateAllEndpoints() const = 0;
    virtual void changeServerUrl(const QString& serverUrl, bool ignoreSslErrors) const = 0;
    virtual QString currentServerUrl() const = 0;
    virtual QString teamId() const = 0;
    virtual QString loginUrl() const = 0;
    virtual QString landingPageUrl() const = 0;
};
