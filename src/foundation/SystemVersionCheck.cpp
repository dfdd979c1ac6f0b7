/*
 * Finds the operating system's version by scanning os-release files line by line. The public
 * lookup tries two paths in order, and the second is read also when the first exists but yields no
 * version.
 */
#include "SystemVersionCheck.h"

#include <QFile>

namespace {

// Strips one matching pair of quotes; the size test keeps a lone quote from counting as both ends.
QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) && value.endsWith(value.front()))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<QString> SystemVersionCheck::systemVersionAsString()
{
    // The second path is where the file lives when /etc holds no copy.
    if (std::optional<QString> version = systemVersionFromOsRelease(QStringLiteral("/etc/os-release")))
        return version;
    return systemVersionFromOsRelease(QStringLiteral("/usr/lib/os-release"));
}

std::optional<QString> SystemVersionCheck::systemVersionFromOsRelease(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QByteArray prefix = "VERSION_ID=";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith(prefix)) {
            const QString version = unquoted(QString::fromUtf8(line.mid(prefix.size())));
            // The first VERSION_ID line decides, so an empty one ends the search in this file.
            return version.isEmpty() ? std::nullopt : std::optional<QString>(version);
        }
    }
    return std::nullopt;
}
