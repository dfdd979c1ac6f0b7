#include "DiskMonitor.h"

#include "FilePaths.h"
#include "USBRecorderManager.h"

#include <QDir>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

constexpr double s_bytesPerGiB = 1024.0 * 1024 * 1024;

// The recordings folder may not exist yet before the first recording.
QString nearestExistingFolder(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(path).isDir() && path != QStringLiteral("/"))
        path = QFileInfo(path).path();
    return path;
}

} // namespace

std::optional<QString> DiskMonitor::folderToMonitor()
{
    if (USBRecorderManager::shared().USBMode())
        return FilePaths::usbBaseDirectory();
    return FilePaths::capturingDirectory();
}

std::pair<double, double> DiskMonitor::getDiskInformation(const QString& folder)
{
    return getDiskInformation(folder, USBRecorderManager::shared().USBMode());
}

std::pair<double, double> DiskMonitor::getDiskInformation(const QString& folder, bool portable)
{
    struct statvfs volume {};
    if (folder.isEmpty() || statvfs(QFile::encodeName(nearestExistingFolder(folder)).constData(), &volume) != 0)
        return {0, 0};
    double freeBytes = static_cast<double>(volume.f_bavail) * volume.f_frsize;
    if (portable)
        freeBytes -= sizeOfRecordings();
    return {freeBytes / s_bytesPerGiB, static_cast<double>(volume.f_blocks) * volume.f_frsize / s_bytesPerGiB};
}

double DiskMonitor::sizeOfRecordings()
{
    double bytes = 0;
    for (const QFileInfo& entry : QDir(FilePaths::capturingDirectory()).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += static_cast<double>(entry.size());
    return bytes;
}
