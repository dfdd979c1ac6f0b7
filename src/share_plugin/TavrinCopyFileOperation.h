#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace VorleskTavrin {

// Copies one file into a folder under its "-copy" name.
class TavrinCopyFileOperation
{
public:
    using ProgressHandler = std::function<void(qint64 totalBytes, qint64 bytesDone, double fraction)>;
    using CompletionHandler = std::function<void(bool copied)>;

    static QString copiedFilenameForFile(const QUrl& file);

    // Runs to its end before it returns. Reads the file through the given
    // descriptor when it was opened already, else opens it by its name. The
    // copy is a new file, the user's alone from its first byte; whatever
    // stands at its name is left as it is and the copy fails.
    void copyFileAtURL(const QUrl& file, const QString& directory, ProgressHandler progressHandler,
                       CompletionHandler completionHandler, int openedFile = -1);
    void cancel() {}

    qint64 totalBytes() const { return m_totalBytes; }

    // The size of a regular file, through its open descriptor when there is one; 0 otherwise.
    static qint64 sizeOfFile(const QUrl& file, int openedFile = -1);

private:
    ProgressHandler m_progressHandler;
    CompletionHandler m_completionHandler;
    qint64 m_totalBytes = 0;
};

} // namespace VorleskTavrin
