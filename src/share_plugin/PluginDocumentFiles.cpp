/*
 * Opens the files a presentation names and holds their descriptors, or refuses the whole set at
 * the first unfit one. The constructor opens the document's folder and passes each file to take,
 * which opens it beneath that folder, checks that it is a regular file, and then checks its
 * content against its capture type. All checks after opening use the descriptor, so they concern
 * the same file that openedFiles later hands out.
 */
#include "PluginDocumentFiles.h"

#include "MovieProperties.h"
#include "PresentationError.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VorleskTavrin {

PluginDocumentFiles::PluginDocumentFiles(const QUrl& document, const TavrinPresentation& presentation)
{
    // Links in the folder's own path are resolved here, so that the prefix comparison in
    // openBeneath sets one canonical path against another. A missing folder gives an empty path
    // and a closed descriptor, and then every file with an address is refused.
    const QString folderPath = QFileInfo(QFileInfo(document.toLocalFile()).absolutePath()).canonicalFilePath();
    const FileDescriptor folder(
        folderPath.isEmpty() ? -1 : ::open(QFile::encodeName(folderPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const TavrinFilePtr& file : presentation.allFiles()) {
        m_refusal = take(folder, folderPath, *file);
        if (m_refusal) {
            // Drops the files accepted before this one, so a refusal leaves nothing half taken.
            m_files.clear();
            return;
        }
    }
}

QHash<QUrl, int> PluginDocumentFiles::openedFiles() const
{
    // The numbers are borrowed: the descriptors stay in m_files, so this object must outlive their
    // use.
    QHash<QUrl, int> opened;
    for (const auto& [url, file] : m_files)
        opened.insert(url, file.get());
    return opened;
}

std::optional<TavrinError> PluginDocumentFiles::take(const FileDescriptor& folder, const QString& folderPath,
                                                     const TavrinFile& file)
{
    // A file without an address is the presentation's validation's to report.
    const QUrl& url = file.path();
    // An address named twice is opened once, and its second mention counts as accepted.
    if (url.isEmpty() || m_files.count(url))
        return std::nullopt;
    FileDescriptor opened = openBeneath(folder, folderPath, url.toLocalFile());
    struct stat status {};
    // The order matters: the content is read only once the descriptor is known to be open and a
    // regular file, so a fifo or device never reaches the parsers.
    if (!opened.isOpen() || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !isOfItsRole(opened.get(), file.captureType()))
        return PresentationError::documentFileRefused(url.toDisplayString(QUrl::PreferLocalFile));
    m_files.emplace(url, std::move(opened));
    return std::nullopt;
}

FileDescriptor PluginDocumentFiles::openBeneath(const FileDescriptor& folder, const QString& folderPath,
                                                const QString& path)
{
    // The canonical name holds no link; one found there when opening is a
    // name swapped meanwhile, and refused.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The closing slash keeps a sibling out: /a/received/ is no prefix of /a/received2/talk.mp4. A
    // root folder already ends in one.
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    if (!folder.isOpen() || canonical.isEmpty() || !canonical.startsWith(prefix))
        return FileDescriptor();
    open_how how {};
    // Not blocking: a fifo would wait for a writer before it could be refused.
    how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // The kernel repeats the rule while it walks the path: nothing above the folder and no link in
    // any component, where O_NOFOLLOW covers only the last.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // With the prefix /a/received/, the file /a/received/render/part.mp4 becomes render/part.mp4,
    // resolved from the folder's descriptor.
    const QByteArray relative = QFile::encodeName(canonical.mid(prefix.size()));
    return FileDescriptor(int(::syscall(SYS_openat2, folder.get(), relative.constData(), &how, sizeof how)));
}

bool PluginDocumentFiles::isOfItsRole(int descriptor, int captureType)
{
    // The capture type chooses the check, and a type without a case is refused, so a new kind of
    // file needs one here.
    switch (captureType) {
    case TavrinCaptureTypeVideo:
        return isMovie(descriptor);
    case TavrinCaptureTypeXMP:
        return isXml(descriptor);
    default:
        return false;
    }
}

bool PluginDocumentFiles::isMovie(int descriptor)
{
    // The probe reads the very file held open, through the descriptor's own name.
    const MovieProperties movie(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
    // Needs both a positive length and a picture size, so a file with sound alone does not pass.
    return movie.durationInSeconds() > 0 && !movie.naturalSize().isEmpty();
}

bool PluginDocumentFiles::isXml(int descriptor)
{
    QFile file;
    // The descriptor stays with the caller: without DontCloseHandle, the QFile would close it on
    // leaving this function.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QXmlStreamReader reader(&file);
    // Reads to the end, since an error may lie anywhere in the text; only well-formedness is
    // checked, not that the content is XMP.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace VorleskTavrin
