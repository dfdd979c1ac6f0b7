/*
 * Holds a folder open by descriptor and reads or replaces files relative to it, so renaming or
 * swapping the folder's path later does not redirect the work. An object owns its descriptor, with
 * -1 for none, and can be moved. Reading takes a bounded regular file; replacing writes a
 * temporary file in the same folder and renames it over the target. Failures give an empty result
 * or false, with a text for callers that pass an error string.
 */
#include "FolderDescriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString systemError(const QString& what)
{
    // Reads errno, so it must be called before another system call can change it.
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A bare name: anything else could reach outside the held folder.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}
} // namespace

std::optional<FolderDescriptor> FolderDescriptor::open(const QString& path, QString* error)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        setError(error, systemError(path));
        return std::nullopt;
    }
    return FolderDescriptor(descriptor);
}

FolderDescriptor::FolderDescriptor(FolderDescriptor&& other) noexcept : m_descriptor(other.m_descriptor)
{
    // Leaves the source without a descriptor, so its destructor does not close the one handed
    // over.
    other.m_descriptor = -1;
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept
{
    // The old descriptor goes to the other object, whose destructor closes it; assigning an object
    // to itself changes nothing.
    std::swap(m_descriptor, other.m_descriptor);
    return *this;
}

FolderDescriptor::~FolderDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::optional<struct stat> FolderDescriptor::status() const
{
    struct stat result{};
    if (::fstat(m_descriptor, &result) != 0)
        return std::nullopt;
    return result;
}

std::optional<QByteArray> FolderDescriptor::readFile(const QString& name, qint64 maximumSize, QString* error) const
{
    if (!isPlainName(name)) {
        setError(error, QStringLiteral("%1 is not a plain file name").arg(name));
        return std::nullopt;
    }
    // Non-blocking, so that a pipe planted under the name cannot hold the reader.
    const int file = ::openat(m_descriptor, QFile::encodeName(name).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        setError(error, systemError(name));
        return std::nullopt;
    }
    struct stat status{};
    QByteArray content;
    // A file of exactly maximumSize bytes is still accepted.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumSize) {
        setError(error, QStringLiteral("%1 is not a regular file of at most %2 bytes").arg(name).arg(maximumSize));
        ::close(file);
        return std::nullopt;
    }
    content.resize(qsizetype(status.st_size));
    // The size seen by fstat() is the upper bound: a file that grows meanwhile is read only that
    // far, and one that shrinks ends the loop early, with truncate() cutting off the unread tail.
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t count = ::read(file, content.data() + done, size_t(content.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    ::close(file);
    content.truncate(done);
    return content;
}

bool FolderDescriptor::writeAll(int file, const QByteArray& content) const
{
    qsizetype done = 0;
    // One write may take only part of the content: if 6 of 10 bytes go out, the next call starts
    // at offset 6 with 4 left.
    while (done < content.size()) {
        const ssize_t count = ::write(file, content.constData() + done, size_t(content.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    // The data must reach the disk before replaceFile() renames the file, or a crash could leave
    // the target name on incomplete content.
    return ::fsync(file) == 0;
}

bool FolderDescriptor::replaceFile(const QString& name, const QByteArray& content, mode_t mode, QString* error) const
{
    if (!isPlainName(name)) {
        setError(error, QStringLiteral("%1 is not a plain file name").arg(name));
        return false;
    }
    const QByteArray target = QFile::encodeName(name);
    // Others may create names in a shared folder, so the temporary name is not guessable.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "a.plist" this gives ".a.plist.new-" and a random hexadecimal number. It lies in the
        // target's own folder, since a rename is atomic only within one file system.
        const QByteArray temporary =
            '.' + target + ".new-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const int file = ::openat(m_descriptor, temporary.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; other errors end the call at once.
        if (file < 0 && errno == EEXIST)
            continue;
        if (file < 0) {
            setError(error, systemError(name));
            return false;
        }
        // The file stays at 0600 or less while it is filled. fchmod() then sets the mode exactly,
        // which the mode given to openat() would not, as the umask applies there.
        const bool written = writeAll(file, content) && ::fchmod(file, mode) == 0;
        ::close(file);
        // Readers find either the old file or the whole new one. A symbolic link under the target
        // name is itself replaced, not followed.
        if (written && ::renameat(m_descriptor, temporary.constData(), m_descriptor, target.constData()) == 0)
            return true;
        // The error text is made before unlinkat(), which could change errno; the unfinished
        // temporary file is then removed.
        setError(error, systemError(name));
        ::unlinkat(m_descriptor, temporary.constData(), 0);
        return false;
    }
    setError(error, QStringLiteral("no free temporary name for %1").arg(name));
    return false;
}
