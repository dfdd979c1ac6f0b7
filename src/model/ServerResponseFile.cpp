/*
 * Reads the service's answer as one chain in which a failed step yields nothing. The folder is
 * opened first and the file is opened through that folder's descriptor, so the status checks and
 * the bytes parsed belong to the very file that was opened. Only after those checks is the content
 * parsed, and only a dictionary is passed on.
 */
#include "ServerResponseFile.h"

#include "FilePaths.h"
#include "PropertyList.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kFileName[] = "serverResponse.plist";

// The file opened in the Controller folder, never through a link; the
// folder's status beside it.
int openInFolder(struct stat* folderStatus)
{
    const int folder = ::open(QFile::encodeName(FilePaths::controllerDirectory()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    // Opening relative to the descriptor ties the file to the folder whose owner was just read,
    // even if the path is replaced meanwhile. O_NONBLOCK keeps a FIFO from hanging the open.
    const int file = ::fstat(folder, folderStatus) == 0
                         ? ::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                         : -1;
    ::close(folder);
    return file;
}

bool isTheServicesOwn(const struct stat& file, const struct stat& folder)
{
    return S_ISREG(file.st_mode) && file.st_uid == folder.st_uid && (file.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           file.st_size <= ServerResponseFile::maximumSize;
}

} // namespace

QString ServerResponseFile::path()
{
    return FilePaths::controllerDirectory() + u'/' + QLatin1String(kFileName);
}

std::optional<QVariantMap> ServerResponseFile::read()
{
    struct stat folderStatus{};
    const int descriptor = openInFolder(&folderStatus);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    // QFile takes over the descriptor here, so the early returns below close it too.
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat fileStatus{};
    if (::fstat(descriptor, &fileStatus) != 0 || !isTheServicesOwn(fileStatus, folderStatus))
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::fromData(file.read(maximumSize));
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}
