/*
 * Opens help online or from a local document, after reporting the request when usage data may be
 * sent. The choice rests on the kernel's routing tables and not on a connection attempt, so a
 * default route counts as a network even if the help host does not answer. Online, the topic
 * follows USB mode and the login address, and the host comes from the installation settings.
 */
#include "HelpLauncher.h"

#include "BundleVersion.h"
#include "InstallationSettings.h"
#include "LoginAddresses.h"
#include "RevulyticsHelper.h"
#include "USBRecorderManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;

// A route to everywhere that is up and not a reject route, from a routing
// table of /proc: the destination and flags are hexadecimal columns.
bool hasDefaultRoute(const QString& table, int destinationColumn, int prefixColumn, int flagsColumn,
                     const QString& everywhere)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream lines(&file);
    // Only the end of the table gives a null line; an empty line is not null and does not stop the
    // loop.
    for (QString line = lines.readLine(); !line.isNull(); line = lines.readLine()) {
        const QStringList columns = line.simplified().split(u' ');
        // This keeps the three lookups below within the list. A prefix column of -1 does not
        // affect the largest index.
        if (columns.size() <= std::max({destinationColumn, prefixColumn, flagsColumn}))
            continue;
        bool parsed = false;
        const unsigned flags = columns[flagsColumn].toUInt(&parsed, 16);
        // A zero destination alone is not enough for IPv6, since ::/1 has it too, so the prefix
        // length must be 0 as well. A negative column skips that test.
        const bool toEverywhere = columns[destinationColumn] == everywhere &&
                                  (prefixColumn < 0 || columns[prefixColumn].toUInt(nullptr, 16) == 0);
        // Flags 0003 pass: the up bit is set and the reject bit is not. Flags 00200200 fail, as on
        // the unreachable IPv6 default route that Linux may list.
        if (parsed && toEverywhere && (flags & kRouteUp) && !(flags & kRouteReject))
            return true;
    }
    return false;
}
} // namespace

void HelpLauncher::showHelp()
{
    RevulyticsHelper& analytics = RevulyticsHelper::shared();
    if (analytics.sendData() && analytics.revulyticsInstance())
        analytics.revulyticsInstance()->trackEventWithCategory(std::nullopt, QStringLiteral("Accessed help"),
                                                               std::nullopt, false);
    if (connectedToNetwork()) {
        launchRedirect();
        // This returns whatever the redirect came to, so the offline document is tried only
        // without a default route.
        return;
    }
    const QString document = offlineHelpPath();
    if (!document.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(document));
}

QString HelpLauncher::helpTopic()
{
    // USB mode is asked first and wins over the kind of login.
    if (USBRecorderManager::shared().USBMode())
        return QStringLiteral("portable_recorder_help");
    if (!LoginAddresses::halvornLoginUrl(true).isEmpty())
        return QStringLiteral("making_first_recording");
    return QStringLiteral("making_first_recording_self_hosted");
}

void HelpLauncher::launchRedirect()
{
    if (const std::optional<QUrl> address = redirect(helpTopic()))
        QDesktopServices::openUrl(*address);
}

std::optional<QUrl> HelpLauncher::redirect(const QString& topic)
{
    const QString host = InstallationSettings::value(QStringLiteral("HelpRedirectHost")).toString();
    const QString text = QStringLiteral("http://") + host + QStringLiteral("/redirect.asp?target=") + topic +
                         QStringLiteral("&ver=") + BundleVersion::mainBundleVersion() +
                         QStringLiteral("&lang=enu&os=na&product=tavrin");
    // The topic goes into the text unescaped, and strict parsing then refuses one that contains a
    // space, for example.
    const QUrl address(text, QUrl::StrictMode);
    if (host.isEmpty() || !address.isValid() || address.host().isEmpty())
        return std::nullopt;
    return address;
}

bool HelpLauncher::connectedToNetwork()
{
    return hasDefaultRoute(QStringLiteral("/proc/net/route"), 1, -1, 3, QStringLiteral("00000000")) ||
           hasDefaultRoute(QStringLiteral("/proc/net/ipv6_route"), 0, 1, 8, QString(32, u'0'));
}

QString HelpLauncher::offlineHelpPath()
{
    const QString beside = QCoreApplication::applicationDirPath();
    // The document beside the program wins over the one in the shared directory.
    for (const QString& candidate : {beside + QStringLiteral("/TavrinHelpOffline.pdf"),
                                     beside + QStringLiteral("/../share/halvorn-recorder/TavrinHelpOffline.pdf")}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}
