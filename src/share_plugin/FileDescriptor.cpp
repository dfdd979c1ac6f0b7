#include "FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

#include <utility>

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
} // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    close();
}

bool FileDescriptor::close()
{
    return m_descriptor < 0 || ::close(std::exchange(m_descriptor, -1)) == 0;
}

bool FileDescriptor::copyContentsTo(int destination) const
{
    // The kernel copies without passing the bytes through this process where
    // the two files allow it.
    off_t offset = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(m_descriptor, &offset, destination, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0 || errno == EINTR)
            continue;
        if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            return copyThroughBuffer(destination);
        return false;
    }
}

bool FileDescriptor::copyThroughBuffer(int destination) const
{
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(m_descriptor, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!writeAll(destination, buffer, count))
            return false;
        offset += count;
    }
}

} // namespace VorleskTavrin
