/*
 * Takes over a file that a caller names by path and brings it into a target folder. Opening works
 * down from the hand-over folder by descriptors and records the device and inode of the file that
 * was checked; later steps compare names with that record, because a name may stand for another
 * file by then. The move is a rename, or a copy when the target lies on another file system. A
 * copy leaves the original in place until finish removes it, so finish and putBack both depend on
 * m_copied.
 */
#include "HandedOverFile.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The kernel applies these to every component of the path: it may not climb out of the folder,
// pass through a symbolic link or cross into another mount.
constexpr std::uint64_t resolveStrictlyBeneath =
    RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

QString systemError(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

int openStrictlyBeneath(int folder, const QByteArray& relative, std::uint64_t flags)
{
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.resolve = resolveStrictlyBeneath;
    return int(::syscall(SYS_openat2, folder, relative.constData(), &how, sizeof(how)));
}

// The path below one of the folders, as the caller wrote it.
std::optional<std::pair<QString, QByteArray>> splitBelowFolder(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        // The added slash keeps the folder /srv/in from matching /srv/input/x. For /srv/in/a/b the
        // relative part is a/b. Any ".." in it is kept and left for the kernel to judge.
        if (path.startsWith(folder + u'/'))
            return std::pair(folder, QFile::encodeName(path.mid(folder.size() + 1)));
    }
    return std::nullopt;
}
} // namespace

HandedOverFile::HandedOverFile(QString path, FolderDescriptor parent, QByteArray name, int file,
                               const struct stat& status)
    : m_path(std::move(path)), m_parent(std::move(parent)), m_name(std::move(name)), m_file(file), m_status(status)
{
}

// The source gives up its descriptor and keeps -1, otherwise both destructors would close the same
// number.
HandedOverFile::HandedOverFile(HandedOverFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_parent(std::move(other.m_parent)),
      m_name(std::move(other.m_name)),
      m_file(std::exchange(other.m_file, -1)),
      m_status(other.m_status),
      m_copied(other.m_copied)
{
}

HandedOverFile::~HandedOverFile()
{
    if (m_file >= 0)
        ::close(m_file);
}

std::optional<FolderDescriptor> HandedOverFile::openParent(const FolderDescriptor& folder, const QByteArray& relative)
{
    const qsizetype slash = relative.lastIndexOf('/');
    // "a/b" has the parent "a", and a plain "b" has the folder itself. A relative part with only a
    // leading slash gives an empty parent, which the kernel refuses.
    const QByteArray parent = slash < 0 ? QByteArray(".") : relative.left(slash);
    const int descriptor = openStrictlyBeneath(folder.descriptor(), parent, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return std::nullopt;
    return FolderDescriptor::adopt(descriptor);
}

std::optional<HandedOverFile> HandedOverFile::open(const QString& path, const QStringList& folders, uid_t caller,
                                                   QString* reason)
{
    const auto below = splitBelowFolder(path, folders);
    if (!below) {
        *reason = QStringLiteral("not inside a hand-over folder");
        return std::nullopt;
    }
    const auto& [folderPath, relative] = *below;
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole text.
    const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
    std::optional<FolderDescriptor> folder = FolderDescriptor::open(folderPath, reason);
    std::optional<FolderDescriptor> parent = folder ? openParent(*folder, relative) : std::nullopt;
    if (!parent || name.isEmpty() || name == "." || name == "..") {
        *reason = QStringLiteral("its folder cannot be reached without leaving the hand-over folder or a link");
        return std::nullopt;
    }
    // Non-blocking, so that a pipe planted under the name cannot hold the service.
    const int file = ::openat(parent->descriptor(), name.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status{};
    if (file < 0 || ::fstat(file, &status) != 0) {
        *reason = systemError("open");
        if (file >= 0)
            ::close(file);
        return std::nullopt;
    }
    // From here on the object owns both descriptors, so the refusals below close them by
    // returning. The checks use the status of the opened file, not of its name, which could change
    // in between.
    HandedOverFile handedOver(path, std::move(*parent), name, file, status);
    // A second hard link would leave the content reachable under another name after the move.
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        *reason = QStringLiteral("not a regular file with a single link");
        return std::nullopt;
    }
    // Root may hand over files of any owner.
    if (caller != 0 && status.st_uid != caller) {
        *reason = QStringLiteral("owned by user %1, not by the caller %2").arg(status.st_uid).arg(caller);
        return std::nullopt;
    }
    return handedOver;
}

// The open descriptor keeps the inode from being reused, so equal device and inode numbers mean
// the same file. A symbolic link under the name is compared as itself, not followed.
bool HandedOverFile::isCheckedFile(int folder, const QByteArray& name) const
{
    struct stat current{};
    return ::fstatat(folder, name.constData(), &current, AT_SYMLINK_NOFOLLOW) == 0 && current.st_dev == m_status.st_dev
        && current.st_ino == m_status.st_ino;
}

bool HandedOverFile::moveTo(const FolderDescriptor& target, const QByteArray& name, QString* error)
{
    // The target name is the caller's own reservation in a folder only root can write.
    if (::renameat(m_parent.descriptor(), m_name.constData(), target.descriptor(), name.constData()) != 0) {
        // A rename cannot cross file systems. The copy reads from the open descriptor, so it needs
        // no check of the name afterwards.
        if (errno == EXDEV)
            return copyTo(target, name, error);
        *error = systemError("rename");
        return false;
    }
    // The rename goes by name, so only now can it be seen which file was moved.
    if (isCheckedFile(target.descriptor(), name))
        return true;
    // Another file took the name between the check and the move.
    putBack(target, name);
    *error = QStringLiteral("the file was replaced while it was handed over");
    return false;
}

void HandedOverFile::putBack(const FolderDescriptor& target, const QByteArray& name)
{
    // The original of a copied file has not been touched yet, so dropping the copy is enough.
    if (m_copied) {
        ::unlinkat(target.descriptor(), name.constData(), 0);
        return;
    }
    // NOREPLACE protects a file that has meanwhile appeared under the old name; the rename then
    // fails instead of overwriting it.
    if (::renameat2(target.descriptor(), name.constData(), m_parent.descriptor(), m_name.constData(),
                    RENAME_NOREPLACE)
        == 0)
        return;
    qWarning("uploader: cannot put a handed-over file back: %s", std::strerror(errno));
    // What a caller slipped in under the checked name must not stay among the recordings.
    if (!isCheckedFile(target.descriptor(), name))
        ::unlinkat(target.descriptor(), name.constData(), 0);
}

bool HandedOverFile::copyContent(int output) const
{
    // The descriptor has a single read position, so each copy starts by going back to the
    // beginning.
    if (::lseek(m_file, 0, SEEK_SET) != 0)
        return false;
    char block[1 << 16];
    for (;;) {
        const ssize_t count = ::read(m_file, block, sizeof(block));
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 is the end of the file. The data is forced to disk before success is
        // reported, since finish may then delete the original.
        if (count <= 0)
            return count == 0 && ::fsync(output) == 0;
        // A short write, as on a full disk, fails the copy.
        if (::write(output, block, size_t(count)) != count)
            return false;
    }
}

bool HandedOverFile::copyTo(const FolderDescriptor& target, const QByteArray& name, QString* error)
{
    const int output =
        ::openat(target.descriptor(), name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (output < 0) {
        *error = systemError("create");
        return false;
    }
    const bool copied = copyContent(output);
    ::close(output);
    if (!copied) {
        *error = systemError("copy");
        ::unlinkat(target.descriptor(), name.constData(), 0);
        return false;
    }
    m_copied = true;
    return true;
}

// Completes the hand-over once the caller no longer needs putBack. After a rename nothing is left
// to do; after a copy the original goes, but only while its name still stands for the checked
// file.
bool HandedOverFile::finish(QString* error)
{
    if (!m_copied)
        return true;
    if (!isCheckedFile(m_parent.descriptor(), m_name) || ::unlinkat(m_parent.descriptor(), m_name.constData(), 0) != 0) {
        *error = QStringLiteral("cannot remove %1 after copying it").arg(m_path);
        return false;
    }
    return true;
}
