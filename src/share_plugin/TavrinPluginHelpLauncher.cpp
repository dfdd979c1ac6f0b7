#include "TavrinPluginHelpLauncher.h"

#include "PluginBundle.h"

#include <QDesktopServices>
#include <QFileInfo>

#include <dlfcn.h>

namespace VorleskTavrin {

namespace {
// The folder of the binary that holds this code: the plug-in, wherever the host found it.
QString codeFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&codeFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}
} // namespace

QUrl TavrinPluginHelpLauncher::helpAddress(const QString& anchor)
{
    const QString book = PluginBundle::infoDictionary().value(QStringLiteral("CFBundleHelpBookName")).toString();
    QUrl address = QUrl::fromLocalFile(codeFolder() + u'/' + book + QStringLiteral("/index.html"));
    address.setFragment(anchor);
    return address;
}

void TavrinPluginHelpLauncher::launchHelpAnchor(const QString& anchor)
{
    QDesktopServices::openUrl(helpAddress(anchor));
}

void TavrinPluginHelpLauncher::launchHelpBook()
{
    launchHelpAnchor(QStringLiteral("access"));
}

void TavrinPluginHelpLauncher::launchHelpOfflineShare()
{
    launchHelpAnchor(QStringLiteral("offline-plugin"));
}

} // namespace VorleskTavrin
