/*
 * Answers whether a newer client exists, which version it is and whether the user chose to skip
 * it. Questions to the server go through the proxy's communication queue, and their answers land
 * in two process-wide caches guarded by one mutex. Reads such as shouldSkipVersion use those
 * caches and stored settings without asking the server, so they depend on an earlier queued query
 * having finished. The skipped version is kept by the portable-mode manager in USB mode and in the
 * preferences otherwise.
 */
#include "ClientUpdateProvider.h"

#include "BundleVersion.h"
#include "Preferences.h"
#include "USBRecorderManager.h"
#include "UploaderProxy.h"

#include <mutex>

namespace {
// Guards both caches below. Each accessor takes it for a single read or write, so a check followed
// by a store is not one atomic step; the serial queue keeps such pairs from interleaving.
std::mutex cacheMutex;
ClientUpdateStatus updateStatusCache = ClientUpdateStatusNotAsked;
QString clientVersionCache;
const QString noUpdateAction = QStringLiteral("NoUpdate");
} // namespace

ClientUpdateProvider::ClientUpdateProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode)
    : m_proxy(proxy), m_communicationQueue(proxy.uploaderCommunicationQueue()), m_portableMode(portableMode)
{
}

ClientUpdateStatus ClientUpdateProvider::cachedUpdateStatus()
{
    std::scoped_lock lock(cacheMutex);
    return updateStatusCache;
}

void ClientUpdateProvider::setCachedUpdateStatus(ClientUpdateStatus status)
{
    std::scoped_lock lock(cacheMutex);
    updateStatusCache = status;
}

QString ClientUpdateProvider::cachedClientVersion()
{
    std::scoped_lock lock(cacheMutex);
    return clientVersionCache;
}

void ClientUpdateProvider::setCachedClientVersion(const QString& version)
{
    std::scoped_lock lock(cacheMutex);
    clientVersionCache = version;
}

QString ClientUpdateProvider::clientVersionSynchronous(UploaderProxy& proxy)
{
    // An empty answer leaves the cache empty, so the next call asks the server again.
    if (cachedClientVersion().isEmpty())
        setCachedClientVersion(proxy.clientVersion());
    return cachedClientVersion();
}

ClientUpdateStatus ClientUpdateProvider::updateStatusSynchronous(UploaderProxy& proxy,
                                                                 const USBRecorderManager& portableMode)
{
    // Only a found update ends the asking. After NoUpdate or NotAsked the next check goes to the
    // server again.
    if (cachedUpdateStatus() == ClientUpdateStatusUpdateAvailable)
        return ClientUpdateStatusUpdateAvailable;
    const QString action =
        proxy.updateActionForClientWithVersion(BundleVersion::fullBundleVersion(), portableMode.USBMode());
    // No answer is not "up to date": the user is told to try again later.
    if (action.isEmpty())
        setCachedUpdateStatus(ClientUpdateStatusNotAsked);
    else if (action == noUpdateAction)
        setCachedUpdateStatus(ClientUpdateStatusNoUpdate);
    else {
        // Every non-empty action other than "NoUpdate" is taken as the download address. It is
        // stored before the status changes, so whoever sees UpdateAvailable finds the address in
        // place.
        Preferences::sharedPreferences().setClientDownloadUrl(action);
        setCachedUpdateStatus(ClientUpdateStatusUpdateAvailable);
    }
    return cachedUpdateStatus();
}

void ClientUpdateProvider::checkForUpdatesWithCallback(std::function<void(ClientUpdateStatus)> callback)
{
    // Queued ahead of the status query, so the version request has finished when the callback runs
    // and shouldSkipVersion can be asked from there.
    m_communicationQueue.start([&proxy = m_proxy] { clientVersionSynchronous(proxy); });
    updateStatusWithCallback(std::move(callback));
}

void ClientUpdateProvider::clientVersionWithCallback(std::function<void(const QString&)> callback)
{
    m_communicationQueue.start(
        [&proxy = m_proxy, callback = std::move(callback)] { callback(clientVersionSynchronous(proxy)); });
}

void ClientUpdateProvider::updateStatusWithCallback(std::function<void(ClientUpdateStatus)> callback)
{
    m_communicationQueue.start([&proxy = m_proxy, &portableMode = m_portableMode, callback = std::move(callback)] {
        // Runs on a thread of the queue, not on the caller's.
        callback(updateStatusSynchronous(proxy, portableMode));
    });
}

void ClientUpdateProvider::skipThisVersion()
{
    m_communicationQueue.start([&proxy = m_proxy, &portableMode = m_portableMode] {
        // Fetches the version first if it is not cached yet, so the skip is recorded some time
        // after skipThisVersion returns.
        setLastSkippedVersionUpdate(portableMode, clientVersionSynchronous(proxy));
    });
}

bool ClientUpdateProvider::shouldSkipVersion() const
{
    const QString skipped = lastSkippedVersionUpdate();
    const QString available = cachedClientVersion();
    // Two empty strings would compare equal, so an unknown version with nothing skipped must be
    // ruled out first.
    return !skipped.isEmpty() && !available.isEmpty() && skipped == available;
}

void ClientUpdateProvider::clearLastSkippedVersion()
{
    // An empty string stands for "nothing skipped", as shouldSkipVersion reads it.
    setLastSkippedVersionUpdate(m_portableMode, QStringLiteral(""));
}

QString ClientUpdateProvider::clientVersionAvailable() const
{
    return cachedClientVersion();
}

QString ClientUpdateProvider::lastSkippedVersionUpdate() const
{
    if (m_portableMode.USBMode())
        return m_portableMode.lastSkippedVersionUpdate();
    return Preferences::sharedPreferences().lastSkippedVersionUpdate();
}

void ClientUpdateProvider::setLastSkippedVersionUpdate(const USBRecorderManager& portableMode,
                                                       const QString& version)
{
    if (portableMode.USBMode())
        portableMode.setLastSkippedVersionUpdate(version);
    else
        Preferences::sharedPreferences().setLastSkippedVersionUpdate(version);
}
