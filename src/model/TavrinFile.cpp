#include "TavrinFile.h"

#include "CopyProgressPoller.h"
#include "FileManager.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>

namespace {

bool copyFileContents(const QString& source, const QString& destination)
{
    std::error_code error;
    // The destination is the empty file that reserved the unique name.
    std::filesystem::copy_file(source.toStdString(), destination.toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

} // namespace

TavrinFile::TavrinFile(const QString& path, TavrinFileType type, quint64 sequence)
    : path_(path)
    , sequence_(sequence)
    , type_(type)
{
}

TavrinFilePtr TavrinFile::create(const QString& path, TavrinFileType type, quint64 sequence)
{
    return std::make_shared<TavrinFile>(path, type, sequence);
}

QString TavrinFile::path() const { return get(path_); }
void TavrinFile::setPath(const QString& path) { set(path_, path); }
quint64 TavrinFile::sequence() const { return get(sequence_); }
void TavrinFile::setSequence(quint64 sequence) { set(sequence_, sequence); }

TavrinFileType TavrinFile::type() const
{
    return type_;
}

void TavrinFile::deleteFile() const
{
    const QString file = path();
    if (!file.isEmpty())
        QFile::remove(file);
}

bool TavrinFile::fileExistsOnDisk() const
{
    const QString file = path();
    return !file.isEmpty() && QFileInfo::exists(file);
}

bool TavrinFile::copyTo(const QString& folder, CopyProgressHandler handler)
{
    const QFileInfo source(path());
    const qint64 totalBytes = source.isFile() ? source.size() : 0;
    if (totalBytes <= 0)
        return false;
    const QString destination = FileManager().generateFileNameInsideFolder(folder, source.suffix());
    if (destination.isEmpty())
        return false;
    std::optional<CopyProgressPoller> poller(std::in_place, destination, totalBytes, std::move(handler));
    const bool copied = copyFileContents(source.filePath(), destination);
    poller.reset();
    if (copied)
        setPath(destination);
    else
        QFile::remove(destination);
    return copied;
}

TavrinFilePtr TavrinFile::copy() const
{
    return create(path(), type(), sequence());
}

QString TavrinFile::description() const
{
    return QStringLiteral("<TavrinFile type: %1 sequence: %2 path: %3>").arg(type()).arg(sequence()).arg(path());
}
