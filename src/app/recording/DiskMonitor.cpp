/*
 * Measures with statvfs how much room a recording has. The one-argument getDiskInformation chooses
 * the drive by the portable mode and passes it to the other form, which measures both volumes and
 * answers with the tighter one. A volume that cannot be read makes the whole answer (0, 0), which
 * callers see as no space.
 */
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
    // Climbs one parent at a time and stops at the root at the latest: with only /a present,
    // /a/b/c is measured at /a.
    while (!QFileInfo(path).isDir() && path != QStringLiteral("/"))
        path = QFileInfo(path).path();
    return path;
}

} // namespace

std::optional<QString> DiskMonitor::folderToMonitor()
{
    return FilePaths::capturingDirectory();
}

std::pair<double, double> DiskMonitor::getDiskInformation(const QString& folder)
{
    if (!USBRecorderManager::shared().USBMode())
        return getDiskInformation(folder, std::nullopt);
    return getDiskInformation(folder, FilePaths::usbBaseDirectory());
}

// In portable mode a recording is written to the spool and moved to the drive afterwards: it
// needs room on both.
std::pair<double, double> DiskMonitor::getDiskInformation(const QString& folder, const std::optional<QString>& drive)
{
    const std::pair<double, double> written = volumeOf(folder);
    if (!drive || written == std::pair<double, double>{0, 0})
        return written;
    std::pair<double, double> kept = volumeOf(*drive);
    if (kept == std::pair<double, double>{0, 0})
        return kept;
    // Recordings still in the spool will need this room later. With 10 GiB free on the drive, 3
    // GiB recorded and 8 GiB free in the spool, the drive's 7 is reported. The result may be
    // negative.
    kept.first -= sizeOfRecordings() / s_bytesPerGiB;
    return kept.first < written.first ? kept : written;
}

std::pair<double, double> DiskMonitor::volumeOf(const QString& folder)
{
    struct statvfs volume {};
    if (folder.isEmpty() || statvfs(QFile::encodeName(nearestExistingFolder(folder)).constData(), &volume) != 0)
        return {0, 0};
    return {static_cast<double>(volume.f_bavail) * volume.f_frsize / s_bytesPerGiB,
            static_cast<double>(volume.f_blocks) * volume.f_frsize / s_bytesPerGiB};
}

double DiskMonitor::sizeOfRecordings()
{
    double bytes = 0;
    for (const QFileInfo& entry : QDir(FilePaths::capturingDirectory()).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += static_cast<double>(entry.size());
    return bytes;
}
