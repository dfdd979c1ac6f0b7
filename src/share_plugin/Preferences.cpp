/*
 * Keeps the server's browser-login address in a property list, so that later calls can answer
 * without waiting for the uploader service. A lookup reads the file first and asks the service
 * only when no address is stored. When one is stored, it is returned at once and a background
 * refresh rewrites the file for later callers. Each path to a file is built on the same folder,
 * which is created on demand.
 */
#include "Preferences.h"

#include "FilePaths.h"
#include "MainThread.h"
#include "PropertyList.h"
#include "UploaderProxy.h"

#include <QDir>

namespace VorleskTavrin {
namespace {
const QString loginUrlKey = QStringLiteral("halvornLoginUrl");

UploaderProxy& proxyOrShared(UploaderProxy* proxy)
{
    return proxy ? *proxy : UploaderProxy::sharedProxy();
}
} // namespace

QString Preferences::preferencesPath()
{
    const std::optional<QString> data = FilePaths::tavrinAppSupportDirectory();
    return data ? *data + QStringLiteral("/PluginFiles") : QString();
}

bool Preferences::ensurePluginFolderExists()
{
    // mkpath also succeeds when the folder already exists, so this can run before every access.
    const QString folder = preferencesPath();
    return !folder.isNull() && QDir().mkpath(folder);
}

QString Preferences::prefsFilePath()
{
    return ensurePluginFolderExists() ? preferencesPath() + QStringLiteral("/pluginPreferences.plist") : QString();
}

QString Preferences::cookiePath()
{
    return ensurePluginFolderExists() ? preferencesPath() + QStringLiteral("/pluginCookies") : QString();
}

QString Preferences::halvornLoginUrl(UploaderProxy* proxy)
{
    const std::optional<QVariantMap> stored = PropertyList::readDictionary(prefsFilePath());
    const QVariant cached = stored ? stored->value(loginUrlKey) : QVariant();
    // A missing entry gives an invalid variant, while a stored empty string still counts as a
    // known answer.
    if (cached.typeId() != QMetaType::QString)
        return getCurrentQvxLoginUrl(proxy);
    UploaderProxy* refreshProxy = &proxyOrShared(proxy);
    MainThread::runInBackground([refreshProxy] { getCurrentQvxLoginUrl(refreshProxy); });
    return cached.toString();
}

bool Preferences::isSelfHostedServer(UploaderProxy* proxy)
{
    return halvornLoginUrl(proxy).isEmpty();
}

QString Preferences::getCurrentQvxLoginUrl(UploaderProxy* proxy)
{
    UploaderProxy& client = proxyOrShared(proxy);
    // Returning before the save keeps an address stored earlier when the service cannot be
    // reached.
    if (!client.isConnected())
        return {};
    const QString url = client.loginUrl();
    saveHalvornLoginUrl(url);
    return url;
}

void Preferences::saveHalvornLoginUrl(const QString& url)
{
    QVariantMap preferences = PropertyList::readDictionary(prefsFilePath()).value_or(QVariantMap());
    // Null is stored as an empty string, so it reads back as "no browser login" and not as
    // unknown.
    preferences.insert(loginUrlKey, url.isNull() ? QStringLiteral("") : url);
    PropertyList::write(prefsFilePath(), preferences);
}

void Preferences::removeHalvornLoginUrl()
{
    std::optional<QVariantMap> preferences = PropertyList::readDictionary(prefsFilePath());
    if (!preferences)
        return;
    preferences->remove(loginUrlKey);
    PropertyList::write(prefsFilePath(), *preferences);
}

QString Preferences::loginLandingPage(UploaderProxy* proxy)
{
    UploaderProxy& client = proxyOrShared(proxy);
    return client.isConnected() ? client.loginLandingPage() : QString();
}

} // namespace VorleskTavrin
