/*
 * Holds the path, type and sequence of one file and carries out the disk work on it. Path and
 * sequence go through the locked get and set, while the type is constant and needs no lock.
 * Methods that use the path more than once take one copy first, so a concurrent setPath() cannot
 * switch files halfway.
 */
#include "TavrinFile.h"

#include "CopyProgressPoller.h"
#include "DescriptorCopy.h"
#include "FileManager.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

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
    // A missing file, a folder and an empty file all end up as 0 here and fail before a
    // destination is reserved.
    const qint64 totalBytes = source.isFile() ? source.size() : 0;
    if (totalBytes <= 0)
        return false;
    const FileReservation destination = FileManager().reserveFileInsideFolder(folder, source.suffix());
    if (!destination)
        return false;
    // Kept in an optional so that it can be ended before the function returns.
    std::optional<CopyProgressPoller> poller(std::in_place, destination.path(), totalBytes, std::move(handler));
    QFile from(source.filePath());
    const bool copied = from.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        && DescriptorCopy::copy(from.handle(), destination.descriptor());
    // The poller goes first, so that it no longer watches the destination when a partial copy is
    // removed below.
    poller.reset();
    if (copied)
        setPath(destination.path());
    else
        QFile::remove(destination.path());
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
