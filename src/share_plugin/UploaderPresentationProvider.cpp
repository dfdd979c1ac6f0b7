/*
 * Hands a presentation to the uploader service in a fixed order: check that the hand-off may
 * happen, move the files into Capturing, serialize, send. The asynchronous entry only shifts the
 * synchronous one to a background thread. Moving a file also rewrites its path in the
 * presentation, and both serialization and cleanup read those paths, so the presentation object is
 * the state the steps share. Each refusal or failed upload deletes the files wherever they are by
 * then and reports through the completion.
 */
#include "UploaderPresentationProvider.h"

#include "FileDescriptor.h"
#include "FileManager.h"
#include "FilePaths.h"
#include "MainThread.h"
#include "PresentationError.h"
#include "SlowWork.h"
#include "TavrinErrorEquality.h"
#include "UploaderDataFactory.h"
#include "UploaderError.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VorleskTavrin {

// Only the address is kept, and copies of the provider share it, so the proxy must outlive them
// and any background work they started.
UploaderPresentationProvider::UploaderPresentationProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

UploaderPresentationProvider UploaderPresentationProvider::presentationProvider()
{
    return UploaderPresentationProvider(UploaderProxy::sharedProxy());
}

UploaderVersioningProvider UploaderPresentationProvider::versioningProvider() const
{
    return UploaderVersioningProvider(*m_proxy);
}

// Returns the shared status provider whichever proxy this object was built with; handOffRefusal
// builds its own on m_proxy instead.
UploaderStatusProvider& UploaderPresentationProvider::statusProvider() const
{
    return UploaderStatusProvider::sharedStatusProvider();
}

void UploaderPresentationProvider::uploadPresentation(const TavrinPresentationPtr& presentation,
                                                      const TavrinProfilePtr& profile,
                                                      const TavrinAuthenticationInfoPtr& authInfo,
                                                      Completion completion) const
{
    // Captures a copy of the provider, since the caller's object may be a temporary that is gone
    // before the work runs.
    MainThread::runInBackground([provider = *this, presentation, profile, authInfo, completion = std::move(completion)] {
        provider.uploadPresentationSynchronous(presentation, profile, authInfo, completion);
    });
}

std::optional<TavrinError> UploaderPresentationProvider::handOffRefusal(const TavrinAuthenticationInfoPtr& authInfo) const
{
    // Without a code the service would take the upload as a guest's.
    if (!authInfo || authInfo->authCode().isEmpty())
        return PresentationError::uploadAuthInfoMissingError();
    std::optional<TavrinError> versionError;
    // The result is ignored on purpose of the check below: only an out-of-date recorder refuses
    // here. With any other version error the hand-off goes on, and a service that cannot be
    // reached shows up in the upload call.
    versioningProvider().flexibleAPIVersionsMatchReturningErrorSynchronous(&versionError);
    if (isEqualToTavrinError(versionError, UploaderError::desktopRecorderOutOfDateError()))
        return versionError;
    if (UploaderStatusProvider(*m_proxy).updateRequiredByServer())
        return UploaderError::desktopRecorderOutOfDateError();
    if (!ensureCapturingDirectoryExists())
        return UploaderError::uploaderUnavailableError();
    return std::nullopt;
}

void UploaderPresentationProvider::uploadPresentationSynchronous(const TavrinPresentationPtr& presentation,
                                                                 const TavrinProfilePtr& profile,
                                                                 const TavrinAuthenticationInfoPtr& authInfo,
                                                                 const Completion& completion) const
{
    const SlowWork handOff("handing a share to the uploader service");
    // The refusal checks come before the move, so a refused hand-off puts nothing into Capturing.
    std::optional<TavrinError> refusal = handOffRefusal(authInfo);
    if (!refusal && !moveFilesForPresentation(*presentation))
        refusal = PresentationError::uploadFilesNotCopiedError();
    if (refusal) {
        // After a move that stopped halfway some paths point into Capturing and the rest to the
        // caller's copies; this removes both kinds.
        deleteCopiedFilesForPresentation(*presentation);
        completion(false, refusal);
        return;
    }
    // Must follow the move, because the serialized paths are the ones the service is told to read.
    const QVariantMap attributes = UploaderDataFactory::serializePresentation(*presentation, profile.get(), authInfo.get());
    const QVariantList files = UploaderDataFactory::serializeFiles(presentation->allFiles());
    // Holding the shared pointer keeps the presentation, and with it the moved paths, alive until
    // the reply arrives.
    m_proxy->uploadFiles(files, attributes, [presentation, completion](bool accepted, const std::optional<TavrinError>& error) {
        std::optional<TavrinError> converted;
        // The client says "unavailable" itself when it could not reach the
        // service or had no reply: no code of the service's to convert.
        if (isEqualToTavrinError(error, UploaderErrors::uploaderUnavailableError()))
            UploaderError::handleUploaderException(UploaderError::Exception::Other, &converted);
        else
            UploaderError::convertUploaderError(error, &converted);
        if (!accepted)
            deleteCopiedFilesForPresentation(*presentation);
        completion(accepted, converted);
    });
}

bool UploaderPresentationProvider::ensureCapturingDirectoryExists()
{
    return QFileInfo(FilePaths::capturingDirectory()).isDir();
}

bool UploaderPresentationProvider::moveFilesForPresentation(TavrinPresentation& presentation)
{
    const QString capturing = FilePaths::capturingDirectory();
    for (const TavrinFilePtr& file : presentation.allFiles()) {
        const QString source = file->path().toLocalFile();
        // Only the last suffix is carried over: "talk-copy.mp4" asks for a name ending in mp4.
        const FileReservation destination = FileManager().reserveFileInsideFolder(capturing, QFileInfo(source).suffix());
        if (!destination)
            return false;
        if (!moveFile(source, destination)) {
            // The reserved file is not yet known to the presentation, so the caller's cleanup
            // would miss it.
            QFile::remove(destination.path());
            return false;
        }
        // Set right after each move, not at the end, so that a failure at a later file still lets
        // cleanup find this one.
        file->setPath(QUrl::fromLocalFile(destination.path()));
    }
    return true;
}

// The reserved name is an empty file of ours, held open, which the move
// replaces; across file systems the copy goes into that file. In the shared
// folder the file is the user's alone, whatever mode it was made with.
bool UploaderPresentationProvider::moveFile(const QString& source, const FileReservation& destination)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from waiting on a named pipe, which the regular file test then turns away.
    const FileDescriptor file(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // The mode is changed before the rename and travels with the file, so it never appears in
    // Capturing with wider permissions.
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || ::fchmod(file.get(), 0600) != 0)
        return false;
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination.path()).constData()) == 0)
        return true;
    // errno is read first, before another call can change it. Only EXDEV, a rename across file
    // systems, leads to a copy; the fsync comes before the source is removed, so the data is
    // written out while the original still exists.
    if (errno != EXDEV || !file.copyContentsTo(destination.descriptor()) || ::fsync(destination.descriptor()) != 0)
        return false;
    QFile::remove(source);
    return true;
}

// Files already gone are no problem: QFile::remove then returns false, which is ignored.
void UploaderPresentationProvider::deleteCopiedFilesForPresentation(const TavrinPresentation& presentation)
{
    for (const TavrinFilePtr& file : presentation.allFiles())
        QFile::remove(file->path().toLocalFile());
}

} // namespace VorleskTavrin
