/*
 * Copies a list of files in order and turns the progress of each into progress of the whole, and
 * also prepares the folders that such copies go into. All sizes are added up before the first
 * copy, so fractions refer to the full amount. Everything runs inside the call, and the first
 * failure ends it. The counters are not reset, so each run needs a new object.
 */
#include "TavrinCopyFilesOperation.h"

#include "FilePaths.h"
#include "SlowWork.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace VorleskTavrin {

void TavrinCopyFilesOperation::copyFiles(const QList<QUrl>& files, const QString& directory,
                                         TavrinCopyFileOperation::ProgressHandler progressHandler,
                                         TavrinCopyFileOperation::CompletionHandler completionHandler,
                                         const QHash<QUrl, int>& openedFiles)
{
    const SlowWork copy("copying the files of a share");
    m_progressHandler = std::move(progressHandler);
    m_completionHandler = std::move(completionHandler);
    // A file that cannot be read adds 0 here and fails later, when its turn comes. The value -1
    // means it was not opened beforehand.
    for (const QUrl& file : files)
        m_totalBytes += TavrinCopyFileOperation::sizeOfFile(file, openedFiles.value(file, -1));
    for (const QUrl& file : files) {
        auto operation = std::make_shared<TavrinCopyFileOperation>();
        m_fileCopyOperations.append(operation);
        bool copied = false;
        // Capturing the local flag by reference works because the completion handler runs before
        // this call returns.
        operation->copyFileAtURL(
            file, directory,
            [this](qint64, qint64 bytesDone, double) {
                // With files of 10 and 30 bytes the count goes from 0 to 10 to 40, reported as
                // 0.25 and 1.0.
                if (m_bytesCompleted < m_totalBytes)
                    m_bytesCompleted += bytesDone;
                m_progressHandler(m_totalBytes, m_bytesCompleted, double(m_bytesCompleted) / double(m_totalBytes));
            },
            [&copied](bool success) { copied = success; }, openedFiles.value(file, -1));
        if (!copied) {
            for (const auto& started : m_fileCopyOperations)
                started->cancel();
            m_completionHandler(false);
            return;
        }
    }
    // False if a file changed size after it was measured, as the sums then differ. An empty list
    // gives true with no progress at all.
    m_completionHandler(m_bytesCompleted == m_totalBytes);
}

std::optional<QString> TavrinCopyFilesOperation::privateCopyDirectory()
{
    const std::optional<QString> data = FilePaths::tavrinAppSupportDirectory();
    if (!data)
        return std::nullopt;
    const QString folder = *data + QStringLiteral("/PluginFiles/Copies");
    // Makes only the parents, so that the folder itself is created by mkdir with mode 0700 from
    // the start.
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat status {};
    // Judges what stands there now, whether just made or older. lstat does not follow a link, so a
    // link to a folder is refused, as is a folder of another user.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return std::nullopt;
    // Tightens an older folder of the user's, say from 0755 to 0700, instead of refusing it.
    if ((status.st_mode & 07777) != 0700 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return std::nullopt;
    return folder;
}

std::optional<QString> TavrinCopyFilesOperation::shareCopyDirectory()
{
    const std::optional<QString> copies = privateCopyDirectory();
    if (!copies)
        return std::nullopt;
    QByteArray folder = QFile::encodeName(*copies + QStringLiteral("/share-XXXXXX"));
    // Replaces the six X in the buffer with a unique ending and creates the folder with mode 0700
    // in one step.
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    return QFile::decodeName(folder);
}

} // namespace VorleskTavrin
