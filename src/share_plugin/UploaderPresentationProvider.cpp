#include "UploaderPresentationProvider.h"

#include "FileManager.h"
#include "FilePaths.h"
#include "MainThread.h"
#include "PresentationError.h"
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
namespace {
bool writeAll(int descriptor, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies into the reserved (and so our own) file, for a source on another
// file system.
bool copyInto(const QString& source, const QString& destination)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool copied = in >= 0 && out >= 0;
    char buffer[1 << 16];
    while (copied) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            copied = count == 0 && ::fsync(out) == 0;
            break;
        }
        copied = writeAll(out, buffer, count);
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0)
        copied = false;
    return copied;
}
} // namespace

UploaderPresentationProvider::UploaderPresentationProvider(UploaderProxy& proxy) : m_proxy(&proxy) {}

UploaderPresentationProvider UploaderPresentationProvider::presentationProvider()
{
    return UploaderPresentationProvider(UploaderProxy::sharedProxy());
}

UploaderVersioningProvider UploaderPresentationProvider::versioningProvider() const
{
    return UploaderVersioningProvider(*m_proxy);
}

UploaderStatusProvider& UploaderPresentationProvider::statusProvider() const
{
    return UploaderStatusProvider::sharedStatusProvider();
}

void UploaderPresentationProvider::uploadPresentation(const TavrinPresentationPtr& presentation,
                                                      const TavrinProfilePtr& profile,
                                                      const TavrinAuthenticationInfoPtr& authInfo,
                                                      Completion completion) const
{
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
    std::optional<TavrinError> refusal = handOffRefusal(authInfo);
    if (!refusal && !moveFilesForPresentation(*presentation))
        refusal = PresentationError::uploadFilesNotCopiedError();
    if (refusal) {
        deleteCopiedFilesForPresentation(*presentation);
        completion(false, refusal);
        return;
    }
    const QVariantMap attributes = UploaderDataFactory::serializePresentation(*presentation, profile.get(), authInfo.get());
    const QVariantList files = UploaderDataFactory::serializeFiles(presentation->allFiles());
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
        const QString extension = QFileInfo(source).suffix();
        const QString destination = FileManager().generateFileNameInsideFolder(capturing, extension);
        if (!moveFile(source, destination)) {
            QFile::remove(destination);
            return false;
        }
        file->setPath(QUrl::fromLocalFile(destination));
    }
    return true;
}

bool UploaderPresentationProvider::moveFile(const QString& source, const QString& destination)
{
    struct stat reserved {};
    // The name must be the one reserved for us, not something planted there.
    if (::lstat(QFile::encodeName(destination).constData(), &reserved) != 0 || !S_ISREG(reserved.st_mode) ||
        reserved.st_uid != ::geteuid())
        return false;
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    if (errno != EXDEV || !copyInto(source, destination))
        return false;
    QFile::remove(source);
    return true;
}

void UploaderPresentationProvider::deleteCopiedFilesForPresentation(const TavrinPresentation& presentation)
{
    for (const TavrinFilePtr& file : presentation.allFiles())
        QFile::remove(file->path().toLocalFile());
}

} // namespace VorleskTavrin
