#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The recorder's own user-defaults keys, with their defaults. Per-user keys
// live in the dictionary under "UserPreferences", keyed by the presenter's
// e-mail address.
class Preferences {
public:
    static Preferences& sharedPreferences();

    static std::optional<QVariantMap> preferencesForUser(const QString& user);
    static void setPreferencesForUser(const QVariantMap& preferences, const QString& user);

    // Null when the user has no preferred microphone.
    QString preferredAudioInputDeviceForUser(const QString& user) const;
    // A null device keeps the user's earlier choice.
    void setPreferredAudioInputDevice(const QString& device, const QString& user);
    // Off whenever system audio cannot be captured on this computer.
    bool systemAudioEnabledForUser(const QString& user) const;
    void setSystemAudioEnabled(bool enabled, const QString& user);
    // Tells whether system audio can be captured here; the capture layer sets it.
    void setSystemAudioAvailableCheck(std::function<bool()> check);

    void setLastLaunchedVersion(const QString& version);
    void setCountdownLength(int length, const QString& user);
    int countdownLengthForUser(const QString& user) const;
    bool showAutomaticGainControl() const;
    void registerDefaultPreferences();
    QVariant objectForKey(const QString& key) const;
    QString lastSkippedVersionUpdate() const;
    void setLastSkippedVersionUpdate(const QString& version);
    bool hasContactedServer() const;
    void setHasContactedServer();
    // Keeps only an address with both a scheme and a host; otherwise the empty string.
    void setClientDownloadUrl(const QString& url);
    QString clientDownloadUrl() const;
    // A UUID made and stored on first request.
    QString computerId();

private:
    Preferences() = default;

    std::function<bool()> systemAudioAvailable_;
};
