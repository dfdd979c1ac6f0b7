/*
 * Finds unused names by trying consecutive numbers until one can be created on disk, and does a
 * few small jobs on paths. Both the file and the folder generators hand firstFreeName a callback
 * that attempts the creation and reports how it went, and the loop there decides whether to go on.
 * File names come from reserveFileInsideFolder; the variants that return a bare name or URL let
 * its descriptor go and leave the empty file behind as the claim on the name.
 */
#include "FileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extension comes without its dot: folder "/a", number 5 and "mp4" give "/a/temp_5.mp4", and
// an empty extension gives "/a/temp_5".
QString candidateName(const QString& folder, qint32 number, const QString& extension)
{
    QString name = folder + QStringLiteral("/temp_") + QString::number(number);
    if (!extension.isEmpty())
        name += u'.' + extension;
    return name;
}

void createFolderWhenMissing(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool existsAsAnything(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

// The upper bound is exclusive, so a random start lies between 0 and 2147483646.
FileManager::FileManager()
    : FileManager([] { return qint32(QRandomGenerator::global()->bounded(std::numeric_limits<qint32>::max())); })
{
}

FileManager::FileManager(StartNumberSource startNumbers) : m_startNumbers(std::move(startNumbers))
{
}

QString FileManager::firstFreeName(const QString& folder, const QString& extension,
                                   const ReserveName& reserve) const
{
    // Count up from the start, wrapping as a signed 32-bit number would.
    quint32 number = quint32(m_startNumbers());
    // The counter is unsigned because overflow of a signed integer is undefined; the cast back
    // gives the signed number for the name.
    for (;; ++number) {
        const QString candidate = candidateName(folder, qint32(number), extension);
        switch (reserve(candidate)) {
        case Reservation::Reserved:
            return candidate;
        case Reservation::Taken:
            continue;
        case Reservation::Failed:
            // A failure does not tell whether the name is in use, so that is looked up here.
            // Returning the first unused name ends the loop in a folder that refuses every
            // creation, where counting on would not help.
            if (existsAsAnything(candidate))
                continue;
            return candidate;
        }
    }
}

QString FileManager::generateFileNameInsideFolder(const QString& folder, const QString& extension) const
{
    return reserveFileInsideFolder(folder, extension).path();
}

FileReservation FileManager::reserveFileInsideFolder(const QString& folder, const QString& extension) const
{
    // Without a folder the name would land at the top of the file system.
    if (folder.isEmpty())
        return {};
    createFolderWhenMissing(folder);
    int descriptor = -1;
    QString name = firstFreeName(folder, extension, [&descriptor](const QString& candidate) {
        // O_EXCL joins the check and the creation in one step, so of two callers trying the same
        // name one gets EEXIST and counts on. A link under that name is refused in the same way,
        // even a dangling one.
        descriptor = ::open(QFile::encodeName(candidate).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            // Exactly 0600 whatever the umask took away.
            ::fchmod(descriptor, 0600);
            return Reservation::Reserved;
        }
        return errno == EEXIST ? Reservation::Taken : Reservation::Failed;
    });
    // After a failure the descriptor is still -1, so the reservation tests false but carries the
    // name.
    return FileReservation(std::move(name), descriptor);
}

QUrl FileManager::generateUrlForFileNameInsideFolder(const QString& folder, const QString& extension) const
{
    const QString name = generateFileNameInsideFolder(folder, extension);
    return name.isEmpty() ? QUrl() : QUrl::fromLocalFile(name);
}

std::optional<QString> FileManager::generateFileNameInTempFolder(const QString& extension) const
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return std::nullopt;
    return generateFileNameInsideFolder(temporary, extension);
}

std::optional<QString> FileManager::generateFileNameInsideApplicationTempFolder() const
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return std::nullopt;
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("halvorn-tavrin");
    return generateFileNameInsideFolder(temporary + u'/' + application);
}

std::optional<QString> FileManager::generateUniqueFolderAtPath(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    createFolderWhenMissing(path);
    bool created = false;
    // firstFreeName returns a name after a failure too, so the flag is what tells a created folder
    // from a merely free name.
    const QString name = firstFreeName(path, {}, [&created](const QString& candidate) {
        if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0) {
            created = true;
            return Reservation::Reserved;
        }
        return errno == EEXIST ? Reservation::Taken : Reservation::Failed;
    });
    if (!created)
        return std::nullopt;
    return name;
}

bool FileManager::deleteFiles(const QStringList& paths) const
{
    bool allDeleted = true;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // isDir follows links, so without the second test a link to a folder would have its
        // target's contents removed; as it stands the link itself goes.
        const bool deleted = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                               : QFile::remove(path);
        if (!deleted) {
            qWarning("*** WARNING: could not delete file %s", qUtf8Printable(path));
            allDeleted = false;
        }
    }
    return allDeleted;
}

bool FileManager::filePathsAreReadable(const QStringList& paths) const
{
    // An empty list counts as readable.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return false;
    }
    return true;
}

bool FileManager::setPermissionsForFile(const QString& path, unsigned posixPermissions) const
{
    if (::chmod(QFile::encodeName(path).constData(), mode_t(posixPermissions)) == 0)
        return true;
    qWarning("*** WARNING: Could not set permissions of file %s", qUtf8Printable(path));
    return false;
}
