/*
 * Takes a client's file in two steps: a check that yields an opened HandedOverFile, then a move
 * into the Recordings folder under a generated name. The same HandedOverFile object must be
 * carried from the check to the move, and on to putBack if the move is to be reversed.
 */
#include "RecordingsMover.h"

#include "FileManager.h"
#include "FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
std::optional<FolderDescriptor> recordingsFolder(QString* error)
{
    const QString folder = FilePaths::recordingsDirectory();
    // The result of mkdir is not looked at, since a folder that could not be made shows up in the
    // open below.
    if (!QFileInfo::exists(folder))
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return FolderDescriptor::open(folder, error);
}
} // namespace

std::optional<HandedOverFile> RecordingsMover::acceptedSource(const QString& path, uid_t caller, QString* reason)
{
    return HandedOverFile::open(path, {FilePaths::capturingDirectory(), FilePaths::importingDirectory()}, caller,
                                reason);
}

std::optional<QString> RecordingsMover::moveIntoRecordings(HandedOverFile& source, QString* error)
{
    std::optional<FolderDescriptor> folder = recordingsFolder(error);
    if (!folder)
        return std::nullopt;
    const QString target =
        FileManager().generateFileNameInsideFolder(FilePaths::recordingsDirectory(), QFileInfo(source.path()).suffix());
    if (source.moveTo(*folder, QFile::encodeName(QFileInfo(target).fileName()), error))
        return target;
    // Clears the generated name after a failed move, so that no leftover stays there.
    QFile::remove(target);
    return std::nullopt;
}

void RecordingsMover::putBack(HandedOverFile& source, const QString& target)
{
    if (std::optional<FolderDescriptor> folder = recordingsFolder(nullptr))
        source.putBack(*folder, QFile::encodeName(QFileInfo(target).fileName()));
}
