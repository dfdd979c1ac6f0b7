#pragma once

#include "ServerStatusProviderProtocol.h"

class UploaderProxy;
class USBRecorderManager;

// Asks the uploader service about the server. A portable recorder on a
// computer without a usable service gets the no-service answers at once,
// without a call.
class ServerStatusProvider : public ServerStatusProviderProtocol
{
public:
    ServerStatusProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode);

    bool isConnected() const override;
    bool isConnectedForced() const override;
    bool isUploaderAvailable() const override;
    bool isOfflineUSBMode() const override;
    void updateAllEndpoints() const override;
    void changeServerUrl(const QString& serverUrl, bool ignoreSslErrors) const override;
    QString currentServerUrl() const override;
    QString teamId() const override;
    QString loginUrl() const override;
    QString landingPageUrl() const override;

private:
    bool isGated() const;

    UploaderProxy& m_proxy;
    const USBRecorderManager& m_portableMode;
};
