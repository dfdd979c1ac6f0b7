/*
 * Describes one file to upload and opens it on demand; the object holds only the path and numbers,
 * so each call of createFileStream() opens the file anew.
 */
#include "FileUploadInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileUploadInfo::FileUploadInfo(QString path, QString fileId, int32_t type, int32_t order, int32_t width,
                               int32_t height, int32_t duration)
    : m_path(std::move(path)),
      m_fileId(std::move(fileId)),
      m_type(type),
      m_order(order),
      m_width(width),
      m_height(height),
      m_duration(duration)
{
}

FileUploadInfo::FileUploadInfo(QString path, int32_t type, int32_t order, int32_t width, int32_t height,
                               int32_t duration)
    : FileUploadInfo(std::move(path), QString(), type, order, width, height, duration)
{
}

std::unique_ptr<QFile> FileUploadInfo::createFileStream() const
{
    // Never through a link, and never a pipe or device that could hold the upload.
    const int descriptor =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status{};
    auto file = std::make_unique<QFile>();
    // The type is checked on the open descriptor, not on the path, so the file checked is the file
    // read. Once open() succeeds the QFile owns the descriptor and closes it; until then it must
    // be closed here.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || !file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
}
