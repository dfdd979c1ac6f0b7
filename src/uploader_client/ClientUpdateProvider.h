#pragma once

#include "ClientUpdateProviderProtocol.h"

class QThreadPool;
class UploaderProxy;
class USBRecorderManager;

// Update queries run one at a time on the proxy's serial queue, and their
// answers are kept for the whole process, shared by every provider.
class ClientUpdateProvider : public ClientUpdateProviderProtocol
{
public:
    ClientUpdateProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode);

    void checkForUpdatesWithCallback(std::function<void(ClientUpdateStatus)> callback) override;
    void skipThisVersion() override;
    bool shouldSkipVersion() const override;
    void clearLastSkippedVersion() override;
    QString clientVersionAvailable() const override;

    void clientVersionWithCallback(std::function<void(const QString&)> callback);
    void updateStatusWithCallback(std::function<void(ClientUpdateStatus)> callback);

    static ClientUpdateStatus cachedUpdateStatus();
    static QString cachedClientVersion();

private:
    static void setCachedUpdateStatus(ClientUpdateStatus status);
    static void setCachedClientVersion(const QString& version);

    // Queued work outlives a provider, so it holds only the process-wide
    // proxy and portable-mode manager.
    static QString clientVersionSynchronous(UploaderProxy& proxy);
    static ClientUpdateStatus updateStatusSynchronous(UploaderProxy& proxy, const USBRecorderManager& portableMode);
    static void setLastSkippedVersionUpdate(const USBRecorderManager& portableMode, const QString& version);
    QString lastSkippedVersionUpdate() const;

    UploaderProxy& m_proxy;
    QThreadPool& m_communicationQueue;
    const USBRecorderManager& m_portableMode;
};
