#pragma once

#include "TavrinCopyFileOperation.h"

#include <QHash>
#include <QList>

#include <memory>

namespace VorleskTavrin {

// Copies files one after the other into a folder; stops at the first that
// cannot be copied. Files already opened are read through their descriptors.
class TavrinCopyFilesOperation
{
public:
    void copyFiles(const QList<QUrl>& files, const QString& directory,
                   TavrinCopyFileOperation::ProgressHandler progressHandler,
                   TavrinCopyFileOperation::CompletionHandler completionHandler,
                   const QHash<QUrl, int>& openedFiles = {});

    qint64 totalBytes() const { return m_totalBytes; }
    qint64 bytesCompleted() const { return m_bytesCompleted; }
    const QList<std::shared_ptr<TavrinCopyFileOperation>>& fileCopyOperations() const { return m_fileCopyOperations; }

    // A private folder of the user's for the copies: made 0700 when
    // missing, refused unless it is the user's own folder.
    static std::optional<QString> privateCopyDirectory();
    // A new folder of one share's own (0700) inside the private folder, so
    // that copies of same-named files of other shares never meet its copies.
    static std::optional<QString> shareCopyDirectory();

private:
    TavrinCopyFileOperation::ProgressHandler m_progressHandler;
    TavrinCopyFileOperation::CompletionHandler m_completionHandler;
    qint64 m_totalBytes = 0;
    qint64 m_bytesCompleted = 0;
    QList<std::shared_ptr<TavrinCopyFileOperation>> m_fileCopyOperations;
};

} // namespace VorleskTavrin
