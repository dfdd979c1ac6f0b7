/*
 * Answers the login address and the landing page from a process-wide cache, the connected server
 * or the user defaults, in that order unless a fetch is forced. Both go through the address
 * template, which differs only in the fetch, the cache, the key and what to do once the server has
 * answered. The mutex covers single cache accesses and is not held while the server is asked.
 */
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
    // A null string counts as not cached, so it is looked up again next time. An empty but
    // non-null one is a valid answer and is kept.
    return cache.has_value() && !cache->isNull();
}

void setCached(std::optional<QString>& cache, const QString& value)
{
    std::scoped_lock lock(cacheMutex);
    cache = value;
}

void storeOrRemove(const QString& key, const QString& value)
{
    // Removing the key keeps an address the server no longer gives from coming back when offline.
    if (value.isEmpty())
        UserDefaults::removeObject(key);
    else
        UserDefaults::setObject(key, value);
}

// The cached address unless forced; else the server's, when it is connected
// (then stored and reported), or the one stored last time.
template <typename Fetch, typename Contacted>
QString address(bool force, Fetch fetch, std::optional<QString>& cache, const QString& key, Contacted contacted)
{
    if (!force && isCached(cache))
        return cached(cache);
    // No value means not connected. A connected server without an address still gives a value, an
    // empty string, and that replaces the stored one.
    if (const std::optional<QString> fromServer = fetch()) {
        setCached(cache, *fromServer);
        storeOrRemove(key, *fromServer);
        contacted();
    } else {
        // Refills the cache even on a forced call, so being offline falls back to the last stored
        // address.
        setCached(cache, UserDefaults::object(key).toString());
    }
    return cached(cache);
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
    const auto fetch = [&] { return provider.isConnected() ? std::optional(provider.loginUrl()) : std::nullopt; };
    // Only the login address records that the server was contacted; the landing page passes an
    // empty action.
    return address(force, fetch, cachedLoginUrl, loginUrlKey,
                   [] { Preferences::sharedPreferences().setHasContactedServer(); });
}

QString LoginAddresses::landingPageUrl(bool force, const ServerStatusProviderProtocol& provider)
{
    const auto fetch = [&] { return provider.isConnected() ? std::optional(provider.landingPageUrl()) : std::nullopt; };
    return address(force, fetch, cachedLandingPage, landingPageKey, [] {});
}
