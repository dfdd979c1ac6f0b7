/*
 * Reads the installation's property list afresh on each call and hands out its dictionary, or one
 * entry of it. The file is opened first, then checked and read through that same descriptor, so a
 * file swapped in under the path between those steps is not the one that gets read. A failure
 * gives an empty dictionary.
 */
#include "InstallationSettings.h"

#include "PropertyList.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 maximumInstallationFileSize = 256 * 1024;

// Opened without following a link, so the checks below hold for the file read.
bool isTrustedFile(int descriptor)
{
    struct stat status{};
    // Mode 0644 passes, while 0664 and 0646 each carry a forbidden write bit. The size bound
    // equals the read limit in values(), so a file that passes is read whole.
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == 0
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && status.st_size <= maximumInstallationFileSize;
}
} // namespace

QString InstallationSettings::path()
{
    return qEnvironmentVariable("HALVORN_ROOT") + QStringLiteral("/etc/halvorn-recorder/installation.plist");
}

QVariantMap InstallationSettings::values(QString* reason)
{
    const QString filePath = path();
    const int descriptor = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (reason)
            *reason = QStringLiteral("%1 cannot be opened").arg(filePath);
        return {};
    }
    QFile file;
    if (!isTrustedFile(descriptor) || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        if (reason)
            *reason = QStringLiteral("%1 is not a regular file owned by root and writable by root alone").arg(filePath);
        return {};
    }
    QString error;
    const std::optional<QVariant> content = PropertyList::fromData(file.read(maximumInstallationFileSize), &error);
    if (!content || content->typeId() != QMetaType::QVariantMap) {
        if (reason)
            *reason = QStringLiteral("%1 is not a property-list dictionary %2").arg(filePath, error);
        return {};
    }
    return content->toMap();
}

QVariant InstallationSettings::value(const QString& key)
{
    // Parses the whole file for one key; a caller that needs several does better to call values()
    // once.
    return values().value(key);
}
