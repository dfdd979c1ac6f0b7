#include "LoginAddresses.h"

#include "Preferences.h"
#include "UploaderProviderFactory.h"
#include "UserDefaults.h"

#include <mutex>
#include <optional>

namespace {
const QString loginUrlKey = QStringLiteral("HalvornLoginUrl");
const QString landingPageKey = QStringLiteral("HalvornLoginLandingPageUrl");

std::mutex cacheMutex;
std::optional<QString> cachedLoginUrl;
std::optional<QString> cachedLandingPage;

QString cached(const std::optional<QString>& cache)
{
    std::scoped_lock lock(cacheMutex);
    return cache.value_or(QString());
}

bool isCached(const std::optional<QString>& cache)
{
    std::scoped_lock lock(cacheMutex);
    return cache.has_value() && !cache->isNull();
}

void setCached(std::optional<QString>& cache, const QString& value)
{
    std::scoped_lock lock(cacheMutex);
    cache = value;
}

void storeOrRemove(const QString& key, const QString& value)
{
    if (value.isEmpty())
        UserDefaults::removeObject(key);
    else
        UserDefaults::setObject(key, value);
}
} // namespace

QString LoginAddresses::halvornLoginUrl(bool force)
{
    return halvornLoginUrl(force, *UploaderProviderFactory::serverStatusProvider());
}

QString LoginAddresses::landingPageUrl(bool force)
{
    return landingPageUrl(force, *UploaderProviderFactory::serverStatusProvider());
}

QString LoginAddresses::halvornLoginUrl(bool force, const ServerStatusProviderProtocol& provider)
{
    if (!force && isCached(cachedLoginUrl))
        return cached(cachedLoginUrl);
    if (provider.isConnected()) {
        const QString address = provider.loginUrl();
        setCached(cachedLoginUrl, address);
        storeOrRemove(loginUrlKey, address);
        Preferences::sharedPreferences().setHasContactedServer();
    } else {
        setCached(cachedLoginUrl, UserDefaults::object(loginUrlKey).toString());
    }
    return cached(cachedLoginUrl);
}

QString LoginAddresses::landingPageUrl(bool force, const ServerStatusProviderProtocol& provider)
{
    if (!force && isCached(cachedLandingPage))
        return cached(cachedLandingPage);
    if (provider.isConnected()) {
        const QString address = provider.landingPageUrl();
        setCached(cachedLandingPage, address);
        storeOrRemove(landingPageKey, address);
    } else {
        setCached(cachedLandingPage, UserDefaults::object(landingPageKey).toString());
    }
    return cached(cachedLandingPage);
}
