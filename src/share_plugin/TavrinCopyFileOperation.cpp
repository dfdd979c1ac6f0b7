#include "TavrinCopyFileOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace VorleskTavrin {

QString TavrinCopyFileOperation::copiedFilenameForFile(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    const QString name = QStringLiteral("%1-copy").arg(info.completeBaseName());
    return info.suffix().isEmpty() ? name : name + u'.' + info.suffix();
}

void TavrinCopyFileOperation::copyFileAtURL(const QUrl& file, const QString& directory, ProgressHandler progressHandler,
                                            CompletionHandler completionHandler)
{
    const QFileInfo source(file.toLocalFile());
    if (!source.isFile() || source.size() == 0) {
        completionHandler(false);
        return;
    }
    m_totalBytes = source.size();
    m_progressHandler = std::move(progressHandler);
    m_completionHandler = std::move(completionHandler);
    const QString destination = QDir(directory).filePath(copiedFilenameForFile(file));
    if (QFileInfo(destination).absoluteFilePath() != source.absoluteFilePath()) {
        QFile::remove(destination);
        if (!QFile::copy(source.absoluteFilePath(), destination)) {
            m_completionHandler(false);
            return;
        }
    }
    m_progressHandler(m_totalBytes, m_totalBytes, 1.0);
    m_completionHandler(true);
}

} // namespace VorleskTavrin
