#include "TavrinFile.h"

#include "CopyProgressPoller.h"
#include "FileManager.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// The kernel copies without passing the bytes through this process. False
// with nothing written when it cannot between these two files.
std::optional<bool> copyInKernel(int from, int to, off_t size)
{
    for (off_t left = size; left > 0;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        if (copied < 0 && left == size && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return std::nullopt;
        if (copied <= 0)
            return false;
        left -= copied;
    }
    return true;
}

// A clone shares the source's blocks where the file system can, the cheapest
// copy there is; otherwise the kernel copies the bytes.
bool copyFileContents(const QString& source, const QString& destination)
{
    const Descriptor from(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    // The destination is the empty file that reserved the unique name.
    const Descriptor to(::open(QFile::encodeName(destination).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (from.get() < 0 || to.get() < 0 || ::fstat(from.get(), &status) != 0)
        return false;
    if (::ioctl(to.get(), FICLONE, from.get()) == 0)
        return true;
    if (const std::optional<bool> copied = copyInKernel(from.get(), to.get(), status.st_size))
        return *copied;
    std::error_code error;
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
