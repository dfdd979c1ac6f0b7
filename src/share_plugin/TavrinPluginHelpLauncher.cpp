/*
 * Opens the help book at an anchor. The launch methods build the address of the book's index page
 * from the plug-in's folder and the bundle's book name, pass it through openableAddress() and give
 * the result to the desktop's opener.
 */
#include "TavrinPluginHelpLauncher.h"

#include "PluginBundle.h"
#include "Preferences.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSaveFile>

#include <dlfcn.h>

namespace VorleskTavrin {

namespace {
// The folder of the binary that holds this code: the plug-in, wherever the host found it.
QString codeFolder()
{
    // Looking up a function of this very binary yields the plug-in's path, not that of the host
    // program.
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
    // A null anchor leaves the address without a fragment, and openableAddress() then returns it
    // unchanged.
    address.setFragment(anchor);
    return address;
}

QUrl TavrinPluginHelpLauncher::openableAddress(const QUrl& address)
{
    if (!address.hasFragment() || !Preferences::ensurePluginFolderExists())
        return address;
    // Fully encoded, the address holds no quote or angle bracket to end the attribute.
    const QByteArray page = "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0; url=" +
                            address.toEncoded() + "\"></head><body></body></html>\n";
    QSaveFile file(Preferences::preferencesPath() + QStringLiteral("/help.html"));
    // If the page can't be written in full, the plain address is returned, so the book can still
    // be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        return address;
    // The page's own address has no fragment, so nothing is lost when it is passed on as a path.
    return QUrl::fromLocalFile(file.fileName());
}

void TavrinPluginHelpLauncher::launchHelpAnchor(const QString& anchor)
{
    QDesktopServices::openUrl(openableAddress(helpAddress(anchor)));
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
