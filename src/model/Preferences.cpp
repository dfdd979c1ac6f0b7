/*
 * Stores the recorder's choices through UserDefaults in two layers. Per-user choices sit in a
 * dictionary of dictionaries, keyed first by user and then by preference; the others are entries
 * of their own. A per-user change copies that user's dictionary, alters the copy and puts it back
 * whole, which keeps the user's other choices. Getters treat an absent entry as "not chosen" and
 * supply their own default.
 */
#include "Preferences.h"

#include "UserDefaults.h"

#include <QUrl>
#include <QUuid>

namespace {

// Holds the outer dictionary, from user name to that user's own preferences.
const QString userPreferencesKey = QStringLiteral("UserPreferences");
// Spelled so in every stored file; renaming it would lose the choice.
const QString preferredAudioInputDeviceKey = QStringLiteral("PreferredAudioInputDevcie");
const QString systemAudioEnabledKey = QStringLiteral("SystemAudioEnabled");
const QString countdownLengthKey = QStringLiteral("CountdownLength");
const QString lastSkippedVersionKey = QStringLiteral("LastSkippedVersionUpdate");
const QString hasContactedServerKey = QStringLiteral("HasContactedTavrinServer");
const QString clientDownloadUrlKey = QStringLiteral("ClientDownloadUrl");
const QString computerIdKey = QStringLiteral("computerGUID");

// An unknown user and an unset key both give an invalid variant, so callers can tell "never
// chosen" from a stored false or 0.
QVariant userValue(const QString& user, const QString& key)
{
    return Preferences::preferencesForUser(user).value_or(QVariantMap()).value(key);
}

void setUserValue(const QString& user, const QString& key, const QVariant& value)
{
    // Starts from what is stored, because setPreferencesForUser replaces the user's whole
    // dictionary.
    QVariantMap preferences = Preferences::preferencesForUser(user).value_or(QVariantMap());
    preferences.insert(key, value);
    Preferences::setPreferencesForUser(preferences, user);
}

} // namespace

Preferences& Preferences::sharedPreferences()
{
    static Preferences preferences;
    return preferences;
}

std::optional<QVariantMap> Preferences::preferencesForUser(const QString& user)
{
    // With nothing stored, toMap() gives an empty map and the lookup an invalid entry, so the
    // answer is no value. A user whose dictionary is present but empty gets that empty dictionary.
    const QVariant entry = UserDefaults::object(userPreferencesKey).toMap().value(user);
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return entry.toMap();
}

void Preferences::setPreferencesForUser(const QVariantMap& preferences, const QString& user)
{
    // The outer map is read first so that the other users' entries are written back with this one.
    QVariantMap all = UserDefaults::object(userPreferencesKey).toMap();
    all.insert(user, preferences);
    UserDefaults::setObject(userPreferencesKey, all);
}

QString Preferences::preferredAudioInputDeviceForUser(const QString& user) const
{
    const QVariant device = userValue(user, preferredAudioInputDeviceKey);
    return device.typeId() == QMetaType::QString ? device.toString() : QString();
}

void Preferences::setPreferredAudioInputDevice(const QString& device, const QString& user)
{
    QVariantMap preferences = preferencesForUser(user).value_or(QVariantMap());
    // A null device leaves an earlier choice standing; it does not clear it. The dictionary is
    // written back either way.
    if (!device.isNull())
        preferences.insert(preferredAudioInputDeviceKey, device);
    setPreferencesForUser(preferences, user);
}

bool Preferences::systemAudioEnabledForUser(const QString& user) const
{
    // The check overrides the stored choice without changing it, so the choice counts again once
    // system audio is available. Where no check has been set, the stored choice decides alone.
    if (systemAudioAvailable_ && !systemAudioAvailable_())
        return false;
    const QVariant enabled = userValue(user, systemAudioEnabledKey);
    // System audio is on until the user has chosen; a stored false is respected.
    return enabled.isValid() ? enabled.toBool() : true;
}

void Preferences::setSystemAudioEnabled(bool enabled, const QString& user)
{
    setUserValue(user, systemAudioEnabledKey, enabled);
}

void Preferences::setSystemAudioAvailableCheck(std::function<bool()> check)
{
    systemAudioAvailable_ = std::move(check);
}

void Preferences::setLastLaunchedVersion(const QString& version)
{
    UserDefaults::setObject(QStringLiteral("LastLaunchedVersion"), version);
}

void Preferences::setCountdownLength(int length, const QString& user)
{
    // The getter replaces a null user in the same way, so a length saved without a user is found
    // again without one.
    setUserValue(user.isNull() ? QStringLiteral("") : user, countdownLengthKey, length);
}

int Preferences::countdownLengthForUser(const QString& user) const
{
    const QVariant length = userValue(user.isNull() ? QStringLiteral("") : user, countdownLengthKey);
    // -1 means that no length was stored, which keeps it apart from a stored 0.
    return length.isValid() ? length.toInt() : -1;
}

bool Preferences::showAutomaticGainControl() const
{
    return UserDefaults::boolForKey(QStringLiteral("ShowAutomaticGainControl"), true);
}

void Preferences::registerDefaultPreferences()
{
    UserDefaults::registerDefaults({{QStringLiteral("previewPlaybackVolume"), 0.8f}});
}

QVariant Preferences::objectForKey(const QString& key) const
{
    return UserDefaults::object(key);
}

QString Preferences::lastSkippedVersionUpdate() const
{
    const QVariant version = UserDefaults::object(lastSkippedVersionKey);
    return version.isValid() ? version.toString() : QString();
}

void Preferences::setLastSkippedVersionUpdate(const QString& version)
{
    UserDefaults::synchronize();
    UserDefaults::setObject(lastSkippedVersionKey, version);
}

bool Preferences::hasContactedServer() const
{
    return UserDefaults::boolForKey(hasContactedServerKey, false);
}

// Takes the flag from false to true; it has no argument for clearing it.
void Preferences::setHasContactedServer()
{
    UserDefaults::setObject(hasContactedServerKey, true);
}

void Preferences::setClientDownloadUrl(const QString& url)
{
    // Strict parsing reports malformed text as invalid and does not repair it. Validity is not
    // enough, though: a relative text such as "downloads/setup" parses well but has neither scheme
    // nor host. Unusable text overwrites the stored value, so an earlier download address does not
    // linger.
    const QUrl parsed(url, QUrl::StrictMode);
    const bool usable = parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty();
    UserDefaults::setObject(clientDownloadUrlKey, usable ? url : QStringLiteral(""));
}

QString Preferences::clientDownloadUrl() const
{
    const QVariant url = UserDefaults::object(clientDownloadUrlKey);
    return url.isValid() ? url.toString() : QString();
}

QString Preferences::computerId()
{
    // An identifier stored as empty text counts as missing. A new one is stored before it is
    // returned, so later calls can answer the same one.
    const QVariant stored = UserDefaults::object(computerIdKey);
    if (stored.isValid() && !stored.toString().isEmpty())
        return stored.toString();
    // Gives 36 characters: 32 upper-case hexadecimal digits and four hyphens.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UserDefaults::setObject(computerIdKey, created);
    return created;
}
