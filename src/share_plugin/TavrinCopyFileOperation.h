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

    // Runs to its end before it returns.
    void copyFileAtURL(const QUrl& file, const QString& directory, ProgressHandler progressHandler,
                       CompletionHandler completionHandler);
    void cancel() {}

    qint64 totalBytes() const { return m_totalBytes; }

private:
    ProgressHandler m_progressHandler;
    CompletionHandler m_completionHandler;
    qint64 m_totalBytes = 0;
};

} // namespace VorleskTavrin
