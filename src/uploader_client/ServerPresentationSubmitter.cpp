#include "ServerPresentationSubmitter.h"

#include "FileManager.h"
#include "FilePaths.h"
#include "TavrinVideoFile.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <fcntl.h>
#include <thread>

const QString ServerPresentationSubmitter::supportedServerAPIVersion = QStringLiteral("2.0.0");

namespace {
const QString metadataLayoutVersion = QStringLiteral("1.1.0");

void insertUnlessNull(QVariantMap& dictionary, const QString& key, const QString& value)
{
    if (!value.isNull())
        dictionary.insert(key, value);
}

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
    attributes.insert(QStringLiteral("transcriptionOption"), QString::number(presentation.captionOption() + 1));
    attributes.insert(QStringLiteral("metadata"), metadata(presentation, presenter));
    insertUnlessNull(attributes, QStringLiteral("diagnosticInfo"), presentation.diagnostics());
    attributes.insert(QStringLiteral("version"), supportedServerAPIVersion);
    const QString authCode = presenter.authCode();
    if (!authCode.isEmpty()) {
        attributes.insert(QStringLiteral("authCode"), authCode);
        return attributes;
    }
    const QString email = presenter.emailAddress();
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
        const std::optional<QString> destination = moveFile(file->path(), importing);
        if (!destination)
            return false;
        moved.emplace_back(file, file->path());
        file->setPath(*destination);
    }
    return true;
}

// A file the service took is gone from Importing and stays the service's.
void ServerPresentationSubmitter::returnFiles(const Origins& moved)
{
    for (const auto& [file, origin] : moved) {
        if (moveBack(file->path(), origin))
            file->setPath(origin);
    }
}

bool ServerPresentationSubmitter::moveBack(const QString& source, const QString& origin)
{
    const QByteArray from = QFile::encodeName(source);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(origin).constData(), RENAME_NOREPLACE) == 0)
        return true;
    return errno == EXDEV && copyThenRemove(source, origin);
}

// Under the file's own name when that is free in the folder, else under a
// unique one: listing another file of that name would upload the wrong file.
std::optional<QString> ServerPresentationSubmitter::moveFile(const QString& source, const QString& folder)
{
    const QString ownName = folder + u'/' + QFileInfo(source).fileName();
    const QByteArray from = QFile::encodeName(source);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(ownName).constData(), RENAME_NOREPLACE) == 0)
        return ownName;
    if (errno != EEXIST && errno != EXDEV)
        return std::nullopt;
    // The reserved name is an empty file of ours, which the move replaces.
    const QString unique = FileManager().generateFileNameInsideFolder(folder, QFileInfo(source).suffix());
    if (unique.isEmpty())
        return std::nullopt;
    if (::rename(from.constData(), QFile::encodeName(unique).constData()) == 0)
        return unique;
    if (errno == EXDEV && copyThenRemove(source, unique))
        return unique;
    QFile::remove(unique);
    return std::nullopt;
}

bool ServerPresentationSubmitter::copyThenRemove(const QString& source, const QString& destination)
{
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error && QFile::remove(source);
}

void ServerPresentationSubmitter::uploadPresentation(TavrinPresentation& presentation, const Presenter& presenter,
                                                     bool needsMove, Completion completion)
{
    const QVariantMap attributes = uploadAttributes(presentation, presenter);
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
    m_proxy.uploadFiles(fileDictionaries(presentation), attributes,
                        [moved, completion = std::move(completion)](bool accepted,
                                                                    const std::optional<TavrinError>& error) {
                            if (!accepted)
                                returnFiles(moved);
                            completion(accepted, error);
                        });
}
