/*
 * Translates a presentation and its presenter into the dictionaries of an upload call and, when
 * asked, first moves the files into the Importing folder. Attributes are built first, then the
 * files are moved and given their new paths, and only then is the file list made, so that it names
 * the new places. The original paths travel with the completion handler, which puts the files back
 * if the service refuses. The moves prefer an atomic rename and fall back to a copy between file
 * systems; they never overwrite a file that is not their own.
 */
#include "ServerPresentationSubmitter.h"

#include "DescriptorCopy.h"
#include "FileManager.h"
#include "FilePaths.h"
#include "TavrinVideoFile.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const QString ServerPresentationSubmitter::supportedServerAPIVersion = QStringLiteral("2.0.0");

namespace {
const QString metadataLayoutVersion = QStringLiteral("1.1.0");

// Tests for null and not for empty: QString() leaves the key out, whereas an empty but non-null
// string is sent as an empty value.
void insertUnlessNull(QVariantMap& dictionary, const QString& key, const QString& value)
{
    if (!value.isNull())
        dictionary.insert(key, value);
}

// An invalid time gives a null string, which makes insertUnlessNull drop the key. The fixed
// "+0000" is right only because the time is converted to UTC first: 06:06:07 at one hour ahead
// becomes "05:06:07 +0000".
QString startTimeText(const QDateTime& startTime)
{
    if (!startTime.isValid())
        return {};
    return startTime.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}
} // namespace

ServerPresentationSubmitter::ServerPresentationSubmitter(UploaderProxy& proxy) : m_proxy(proxy) {}

bool ServerPresentationSubmitter::submitUsageData(const QString& usageData, std::optional<TavrinError>* error)
{
    return m_proxy.submitUsageData(usageData, error);
}

QVariantMap ServerPresentationSubmitter::uploadAttributes(const TavrinPresentation& presentation,
                                                          const Presenter& presenter)
{
    QVariantMap attributes;
    insertUnlessNull(attributes, QStringLiteral("profileId"), presentation.profileId());
    insertUnlessNull(attributes, QStringLiteral("folderHash"), presentation.folderHash());
    // The option is sent one higher than it is stored, as text: 0 goes out as "1" and 1 as "2".
    attributes.insert(QStringLiteral("transcriptionOption"), QString::number(presentation.captionOption() + 1));
    attributes.insert(QStringLiteral("metadata"), metadata(presentation, presenter));
    insertUnlessNull(attributes, QStringLiteral("diagnosticInfo"), presentation.diagnostics());
    attributes.insert(QStringLiteral("version"), supportedServerAPIVersion);
    const QString authCode = presenter.authCode();
    // A code identifies the presenter by itself, so the name and address are then left out at this
    // level, though the metadata still carries them. An empty code counts as none.
    if (!authCode.isEmpty()) {
        attributes.insert(QStringLiteral("authCode"), authCode);
        return attributes;
    }
    const QString email = presenter.emailAddress();
    // This key is present for each presenter without a code: a null address is turned into an
    // empty string, where the metadata would drop it.
    attributes.insert(QStringLiteral("presenterEmail"), email.isEmpty() ? QStringLiteral("") : email);
    insertUnlessNull(attributes, QStringLiteral("presenterName"), presenter.fullName());
    return attributes;
}

QVariantMap ServerPresentationSubmitter::metadata(const TavrinPresentation& presentation, const Presenter& presenter)
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("version"), metadataLayoutVersion);
    insertUnlessNull(metadata, QStringLiteral("userName"), presenter.userName());
    insertUnlessNull(metadata, QStringLiteral("presenterName"), presenter.fullName());
    insertUnlessNull(metadata, QStringLiteral("presenterEmail"), presenter.emailAddress());
    insertUnlessNull(metadata, QStringLiteral("presentationStartTime"), startTimeText(presentation.startTime()));
    metadata.insert(QStringLiteral("startTrimPoint"), QString::number(presentation.startTrimTime()));
    metadata.insert(QStringLiteral("endTrimPoint"), QString::number(presentation.endTrimTime()));
    insertUnlessNull(metadata, QStringLiteral("presentationTitle"), presentation.title());
    insertUnlessNull(metadata, QStringLiteral("presentationDescription"), presentation.presentationDescription());
    insertUnlessNull(metadata, QStringLiteral("profileId"), presentation.profileId());
    metadata.insert(QStringLiteral("usageData"), QStringLiteral(""));
    metadata.insert(QStringLiteral("presentationDuration"), QString::number(presentation.durationInMilliseconds()));
    metadata.insert(QStringLiteral("isBatchUpload"),
                    presentation.isBatchUpload() ? QStringLiteral("true") : QStringLiteral("false"));
    insertUnlessNull(metadata, QStringLiteral("presentationUniqueId"), presentation.presentationUniqueId());
    const QSizeF resolution = presentation.maxResolution();
    // The format rounds to whole pixels without padding, so a size of 1920.0 by 1200.0 becomes
    // "1920x1200".
    metadata.insert(QStringLiteral("presentationMaxResolution"),
                    QString::asprintf("%1.0fx%1.0f", resolution.width(), resolution.height()));
    return metadata;
}

QVariantList ServerPresentationSubmitter::fileDictionaries(const TavrinPresentation& presentation)
{
    QVariantList dictionaries;
    for (const TavrinFilePtr& file : presentation.filesToUpload()) {
        QVariantMap dictionary{{QStringLiteral("path"), file->path()},
                               {QStringLiteral("type"), qint64(quint32(file->type()))},
                               {QStringLiteral("order"), qint64(file->sequence())}};
        // The two casts are independent, since a video file is also a media file. A plain file has
        // three keys, an audio file four with the duration, and a video six with width and height
        // as well.
        if (const auto video = std::dynamic_pointer_cast<TavrinVideoFile>(file)) {
            dictionary.insert(QStringLiteral("fileWidth"), video->resolution().width());
            dictionary.insert(QStringLiteral("fileHeight"), video->resolution().height());
        }
        if (const auto media = std::dynamic_pointer_cast<TavrinMediaFile>(file))
            dictionary.insert(QStringLiteral("fileDuration"), qint64(media->durationInMilliseconds()));
        dictionaries.append(dictionary);
    }
    return dictionaries;
}

bool ServerPresentationSubmitter::moveFilesToImporting(const TavrinPresentation& presentation, Origins& moved)
{
    const QString importing = FilePaths::importingDirectory();
    for (const TavrinFilePtr& file : presentation.filesToUpload()) {
        // On a failure the files moved so far stay in Importing with their new paths; the caller
        // has to pass moved to returnFiles.
        const std::optional<QString> destination = moveFile(file->path(), importing);
        if (!destination)
            return false;
        // The old path has to be recorded before setPath replaces it, as nothing else remembers
        // where the file came from.
        moved.emplace_back(file, file->path());
        file->setPath(*destination);
    }
    return true;
}

// A file the service took is gone from Importing and stays the service's.
void ServerPresentationSubmitter::returnFiles(const Origins& moved)
{
    // The path is set back only if the file really returned; otherwise the presentation goes on
    // naming it in Importing.
    for (const auto& [file, origin] : moved) {
        if (moveBack(file->path(), origin))
            file->setPath(origin);
    }
}

bool ServerPresentationSubmitter::moveBack(const QString& source, const QString& origin)
{
    const QByteArray from = QFile::encodeName(source);
    // RENAME_NOREPLACE leaves alone a file that has since appeared at the old place. Only EXDEV, a
    // different file system, leads to the copy; with other errors the file stays where it is.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(origin).constData(), RENAME_NOREPLACE) == 0)
        return true;
    return errno == EXDEV && copyThenRemove(source, origin);
}

// Into a file made new at the destination: whatever stands at that name on
// the drive meanwhile, a link included, is never written through.
bool ServerPresentationSubmitter::copyThenRemove(const QString& source, const QString& destination)
{
    QFile from;
    if (!openRegularFile(source, from))
        return false;
    const int to = ::open(QFile::encodeName(destination).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns without removing anything: a file already at that name is not ours. Past this point
    // O_EXCL guarantees that the destination was created here, so the removal below can only hit
    // our own copy.
    if (to < 0)
        return false;
    const bool copied = DescriptorCopy::copy(from.handle(), to);
    ::close(to);
    // The source goes only after a complete copy. If it cannot be removed, the copy is dropped
    // instead, so that one file does not end up in two places.
    if (copied && QFile::remove(source))
        return true;
    QFile::remove(destination);
    return false;
}

// Under the file's own name when that is free in the folder, else under a
// unique one: listing another file of that name would upload the wrong file.
// Only a regular file is taken, never through a link, which would hand over
// whatever it points at. Renamed, the file keeps its mode, so it is made the
// presenter's alone first; a drive that keeps no modes gets a copy into the
// reserved file, which is private from the start.
std::optional<QString> ServerPresentationSubmitter::moveFile(const QString& source, const QString& folder)
{
    // Stays open for the whole move: the mode change and the copy both work on the file that was
    // checked here, even if its name comes to mean another one.
    QFile from;
    if (!openRegularFile(source, from))
        return std::nullopt;
    const bool madePrivate = ::fchmod(from.handle(), 0600) == 0;
    const QString ownName = folder + u'/' + QFileInfo(source).fileName();
    const QByteArray name = QFile::encodeName(source);
    if (madePrivate
        && ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, QFile::encodeName(ownName).constData(), RENAME_NOREPLACE) == 0)
        return ownName;
    // Only a taken name or another file system is worth a second try. When the mode could not be
    // changed no rename was tried, so errno says nothing about one and the copy below is the way
    // on.
    if (madePrivate && errno != EEXIST && errno != EXDEV)
        return std::nullopt;
    // The reserved name is an empty file of ours, which the move replaces.
    const FileReservation unique = FileManager().reserveFileInsideFolder(folder, QFileInfo(source).suffix());
    if (!unique)
        return std::nullopt;
    // With a stranger's screen.mp4 in the folder, the first rename fails with EEXIST and this one
    // puts the file over the reserved name. Between file systems it fails again and the copy takes
    // over.
    if (madePrivate && ::rename(name.constData(), QFile::encodeName(unique.path()).constData()) == 0)
        return unique.path();
    if (DescriptorCopy::copy(from.handle(), unique.descriptor()) && QFile::remove(source))
        return unique.path();
    // Gives up the reserved name, whether it is still empty or holds part or all of a copy. The
    // source has not been removed at this point.
    QFile::remove(unique.path());
    return std::nullopt;
}

bool ServerPresentationSubmitter::openRegularFile(const QString& path, QFile& file)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a link, and O_NONBLOCK keeps
    // it from waiting for a writer if the path is a named pipe.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // The check is made on the open descriptor and not on the path, so the file that was checked
    // is the one that is read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    // AutoCloseHandle passes the descriptor to the QFile, which closes it, so callers must not
    // close it themselves.
    return file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
}

void ServerPresentationSubmitter::uploadPresentation(TavrinPresentation& presentation, const Presenter& presenter,
                                                     bool needsMove, Completion completion)
{
    const QVariantMap attributes = uploadAttributes(presentation, presenter);
    // Files that need no move are listed where they are, and a refusal has nothing to put back.
    if (!needsMove)
        return m_proxy.uploadFiles(fileDictionaries(presentation), attributes, std::move(completion));
    // Until the service has taken them, the files are still the drive's: a
    // refusal puts them back.
    Origins moved;
    if (!moveFilesToImporting(presentation, moved)) {
        returnFiles(moved);
        // Like the service's answers, the refusal arrives on another thread:
        // one of its own, never a pool's, whose every thread may be a caller
        // waiting for it.
        std::thread([completion = std::move(completion)] {
            completion(false, UploaderErrors::presentationCopyFailedError());
        }).detach();
        return;
    }
    // The handler keeps its own copy of moved, because this function returns before the answer
    // comes; the shared pointers in it keep the files alive until then. Files go back before
    // completion runs, so a caller told of the refusal already sees the original paths where the
    // return succeeded.
    m_proxy.uploadFiles(fileDictionaries(presentation), attributes,
                        [moved, completion = std::move(completion)](bool accepted,
                                                                    const std::optional<TavrinError>& error) {
                            if (!accepted)
                                returnFiles(moved);
                            completion(accepted, error);
                        });
}
