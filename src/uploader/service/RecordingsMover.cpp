#include "RecordingsMover.h"

#include "FileManager.h"
#include "FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool liesDirectlyBelow(const QString& canonicalPath, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}
} // namespace

std::optional<QString> RecordingsMover::acceptedSourcePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!info.isAbsolute() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return std::nullopt;
    if (!liesDirectlyBelow(canonical, FilePaths::capturingDirectory())
        && !liesDirectlyBelow(canonical, FilePaths::importingDirectory()))
        return std::nullopt;
    return canonical;
}

std::optional<QString> RecordingsMover::moveIntoRecordings(const QString& source, QString* error)
{
    const QString folder = FilePaths::recordingsDirectory();
    QDir().mkpath(folder);
    const QString target = FileManager().generateFileNameInsideFolder(folder, QFileInfo(source).suffix());
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    if (errno == EXDEV && copySyncAndRemove(source, target, error))
        return target;
    if (error && error->isEmpty())
        *error = systemError();
    QFile::remove(target);
    return std::nullopt;
}

bool RecordingsMover::copySyncAndRemove(const QString& source, const QString& target, QString* error)
{
    QFile input(source);
    QFile output(target);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = input.errorString() + u' ' + output.errorString();
        return false;
    }
    QByteArray block;
    while (!(block = input.read(1 << 20)).isEmpty()) {
        if (output.write(block) != block.size()) {
            *error = output.errorString();
            return false;
        }
    }
    if (input.error() != QFileDevice::NoError || !output.flush() || ::fsync(output.handle()) != 0) {
        *error = input.errorString() + u' ' + systemError();
        return false;
    }
    output.close();
    if (!QFile::remove(source)) {
        *error = QStringLiteral("cannot remove %1 after copying it").arg(source);
        return false;
    }
    return true;
}
