/*
 * Puts a gate in front of the proxy: each call first works out afresh whether portable mode rules
 * the service out, and teamId() alone skips that check. Behind a closed gate booleans are false,
 * strings are null and the two commands do nothing.
 */
#include "ServerStatusProvider.h"

#include "USBRecorderManager.h"
#include "UploaderProxy.h"

ServerStatusProvider::ServerStatusProvider(UploaderProxy& proxy, const USBRecorderManager& portableMode)
    : m_proxy(proxy), m_portableMode(portableMode)
{
}

bool ServerStatusProvider::isGated() const
{
    // Outside portable mode the second test is skipped, and with it the team query that
    // uploaderPresent() may send.
    return m_portableMode.USBMode() && !m_portableMode.uploaderPresent();
}

bool ServerStatusProvider::isConnected() const
{
    return !isGated() && m_proxy.isConnected();
}

bool ServerStatusProvider::isConnectedForced() const
{
    return !isGated() && m_proxy.isConnectedForced();
}

bool ServerStatusProvider::isUploaderAvailable() const
{
    return !isGated() && m_proxy.isUploaderAvailable();
}

bool ServerStatusProvider::isOfflineUSBMode() const
{
    if (!m_portableMode.USBMode())
        return false;
    // A closed gate already means offline, so the proxy is asked only when the uploader is
    // present.
    if (!m_portableMode.uploaderPresent())
        return true;
    return !m_proxy.isConnected();
}

void ServerStatusProvider::updateAllEndpoints() const
{
    if (!isGated())
        m_proxy.updateAllEndpoints();
}

void ServerStatusProvider::changeServerUrl(const QString& serverUrl, bool ignoreSslErrors) const
{
    if (!isGated())
        m_proxy.changeServerUrl(serverUrl, ignoreSslErrors);
}

QString ServerStatusProvider::currentServerUrl() const
{
    return isGated() ? QString() : m_proxy.currentServerUrl();
}

QString ServerStatusProvider::teamId() const
{
    // Must stay ungated: the shared manager's team check calls this method, so a gate here would
    // recurse without end.
    return m_proxy.teamId();
}

QString ServerStatusProvider::loginUrl() const
{
    return isGated() ? QString() : m_proxy.loginUrl();
}

QString ServerStatusProvider::landingPageUrl() const
{
    return isGated() ? QString() : m_proxy.loginLandingPage();
}
