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
};

} // namespace VorleskTavrin
