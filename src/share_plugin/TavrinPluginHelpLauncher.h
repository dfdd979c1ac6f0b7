#pragma once

#include <QString>
#include <QUrl>

namespace VorleskTavrin {

// The plug-in's help book is a folder of HTML pages beside the plug-in,
// named after the book; an anchor opens in the default browser.
class TavrinPluginHelpLauncher
{
public:
    static void launchHelpAnchor(const QString& anchor);
    static void launchHelpBook();
    static void launchHelpOfflineShare();
    static QUrl helpAddress(const QString& anchor);
    // What the browser is given for the address: the default-application
    // opener hands a local file over as a plain path and drops its anchor, so
    // an address with one goes through a page of the user's own that sends
    // the browser on to it.
    static QUrl openableAddress(const QUrl& address);
};

} // namespace VorleskTavrin
