#pragma once

#include "FileDescriptor.h"
#include "TavrinError.h"
#include "TavrinPresentation.h"

#include <QHash>
#include <QUrl>

#include <map>
#include <optional>

namespace VorleskTavrin {

// The files a plug-in document names, each opened once and taken only as
// what the host writes: a regular file beside the document (in its folder or
// below), reached through no symbolic link, that is what its role says. A
// document comes from whoever sent it and may name any file the presenter
// can read; the copies read the descriptors held here, never the names again.
class PluginDocumentFiles
{
public:
    PluginDocumentFiles(const QUrl& document, const TavrinPresentation& presentation);

    // The error naming the first file refused; then no file is held.
    const std::optional<TavrinError>& refusal() const { return m_refusal; }
    // The open files, by the address the document gives them.
    QHash<QUrl, int> openedFiles() const;

private:
    std::optional<TavrinError> take(const FileDescriptor& folder, const QString& folderPath, const TavrinFile& file);
    static FileDescriptor openBeneath(const FileDescriptor& folder, const QString& folderPath, const QString& path);
    static bool isOfItsRole(int descriptor, int captureType);
    static bool isMovie(int descriptor);
    static bool isXml(int descriptor);

    std::map<QUrl, FileDescriptor> m_files;
    std::optional<TavrinError> m_refusal;
};

} // namespace VorleskTavrin
