#include "DescriptorCopy.h"

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// False with nothing written when the kernel cannot copy between these two files.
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

bool writeAll(int to, const char* bytes, ssize_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(to, bytes, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= written;
    }
    return true;
}

// An empty destination is left alone: on ext4, truncating a file to nothing
// arms a flush of everything written to it afterwards at its close, which
// would make every import wait for the disk.
bool emptied(int to)
{
    struct stat status {};
    return ::fstat(to, &status) == 0 && (status.st_size == 0 || ::ftruncate(to, 0) == 0);
}

} // namespace

bool DescriptorCopy::copy(int from, int to)
{
    struct stat status {};
    if (from < 0 || to < 0 || ::fstat(from, &status) != 0 || !emptied(to) || ::lseek(from, 0, SEEK_SET) != 0
        || ::lseek(to, 0, SEEK_SET) != 0)
        return false;
    ::posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    if (const std::optional<bool> copied = copyInKernel(from, to, status.st_size))
        return *copied;
    return copyThroughProcess(from, to);
}

bool DescriptorCopy::copyThroughProcess(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, buffer, got))
            return false;
    }
}
