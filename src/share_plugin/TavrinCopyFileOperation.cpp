/*
 * Copies a single regular file synchronously and reports through two callbacks. The source is
 * opened once, and both its size and its contents come from that descriptor, so a file swapped
 * under the same name in between cannot mix the two. Size 0 stands for everything that cannot be
 * copied. On success progress is reported once, then completion; on failure only completion is
 * called.
 */
#include "TavrinCopyFileOperation.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace VorleskTavrin {
namespace {
// Not blocking: a fifo would wait for a writer before it could be refused.
FileDescriptor openSource(const QUrl& file, int openedFile)
{
    // A duplicate, so that closing it leaves the caller's descriptor open.
    if (openedFile >= 0)
        return FileDescriptor(::fcntl(openedFile, F_DUPFD_CLOEXEC, 0));
    return FileDescriptor(::open(QFile::encodeName(file.toLocalFile()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

qint64 regularFileSize(const FileDescriptor& file)
{
    struct stat status {};
    // A failed open, a folder, a fifo and an empty file all give 0 and are treated alike by the
    // callers.
    return file.isOpen() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) ? qint64(status.st_size) : 0;
}

bool copyInto(const FileDescriptor& source, const QString& destination)
{
    FileDescriptor copy(::open(QFile::encodeName(destination).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Closing is part of the result, because some write errors are only reported then.
    return copy.isOpen() && source.copyContentsTo(copy.get()) && copy.close();
}
} // namespace

QString TavrinCopyFileOperation::copiedFilenameForFile(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    // Only the last suffix is split off: talk.v2.mp4 becomes talk.v2-copy.mp4, and talk-copy.mp4
    // becomes talk-copy-copy.mp4.
    const QString name = QStringLiteral("%1-copy").arg(info.completeBaseName());
    return info.suffix().isEmpty() ? name : name + u'.' + info.suffix();
}

qint64 TavrinCopyFileOperation::sizeOfFile(const QUrl& file, int openedFile)
{
    return regularFileSize(openSource(file, openedFile));
}

void TavrinCopyFileOperation::copyFileAtURL(const QUrl& file, const QString& directory, ProgressHandler progressHandler,
                                            CompletionHandler completionHandler, int openedFile)
{
    const FileDescriptor source = openSource(file, openedFile);
    m_totalBytes = regularFileSize(source);
    if (m_totalBytes == 0) {
        // Uses the parameter, as the handlers have not been moved into the members yet.
        completionHandler(false);
        return;
    }
    m_progressHandler = std::move(progressHandler);
    m_completionHandler = std::move(completionHandler);
    const QString destination = QDir(directory).filePath(copiedFilenameForFile(file));
    if (QFileInfo(destination).absoluteFilePath() != QFileInfo(file.toLocalFile()).absoluteFilePath() &&
        !copyInto(source, destination)) {
        m_completionHandler(false);
        return;
    }
    m_progressHandler(m_totalBytes, m_totalBytes, 1.0);
    m_completionHandler(true);
}

} // namespace VorleskTavrin
