#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Opens help for the way the recorder is deployed: the maker's help page
// through its redirect address when the computer has a network, otherwise
// the offline help document that comes with the recorder.
class HelpLauncher
{
public:
    static void showHelp();
    // Nothing when the address it makes is not a valid one.
    static std::optional<QUrl> redirect(const QString& topic);
    static void launchRedirect();
    // Whether a default route exists, IPv4 or IPv6.
    static bool connectedToNetwork();
    // The topic for the current mode.
    static QString helpTopic();
    // The offline help document; empty when it is not installed.
    static QString offlineHelpPath();
};
