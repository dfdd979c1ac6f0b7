#pragma once

#include <QString>

class UploaderProxy;

namespace VorleskTavrin {

// The plug-in's own small preferences file: the server's browser-login address.
class Preferences
{
public:
    // Null while the user's data folder is unknown.
    static QString preferencesPath();
    // Makes the folder with its parents.
    static bool ensurePluginFolderExists();
    static QString prefsFilePath();
    static QString cookiePath();

    // Null when unknown; the empty string when the server has no browser login.
    static QString halvornLoginUrl(UploaderProxy* proxy = nullptr);
    static bool isSelfHostedServer(UploaderProxy* proxy = nullptr);
    static QString getCurrentQvxLoginUrl(UploaderProxy* proxy = nullptr);
    static void saveHalvornLoginUrl(const QString& url);
    static void removeHalvornLoginUrl();
    static QString loginLandingPage(UploaderProxy* proxy = nullptr);
};

} // namespace VorleskTavrin
