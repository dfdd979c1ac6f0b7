/*
 * Wraps a POSIX file descriptor, with -1 standing for closed. Open turns the flags into an access
 * mode, and the other methods work at the descriptor's own position, which reads, writes and seeks
 * share. Read and Write loop until the whole count is done, since the system may transfer less at
 * once.
 */
#include "CFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int accessFor(unsigned flags)
{
    // Read-write wins when both bits are set; -1 tells Open to try for the widest access.
    if (flags & CFile::kReadWrite)
        return O_RDWR;
    if (flags & CFile::kWriteOnly)
        return O_WRONLY;
    return -1;
}

} // namespace

CFile::~CFile()
{
    Close();
}

bool CFile::Open(const CString& path, unsigned flags)
{
    // Reopening must first give up the old descriptor, or it would leak.
    Close();
    const std::string name = path.toUtf8();
    const int access = accessFor(flags);
    if (access >= 0) {
        m_fd = ::open(name.c_str(), access | O_CREAT | O_CLOEXEC, 0666);
    } else {
        m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // The file or folder may still be readable when writing is refused. The second try has no
        // O_CREAT, so it opens only what exists.
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
            m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    return m_fd >= 0;
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    unsigned done = 0;
    while (m_fd >= 0 && done < count) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        // A signal interrupted the call before any byte moved, so it is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += unsigned(got);
    }
    return done;
}

int CFile::Write(const void* bytes, unsigned count)
{
    unsigned done = 0;
    while (done < count) {
        const ssize_t wrote = ::write(m_fd, static_cast<const char*>(bytes) + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes sets no error number, so EIO is reported instead of looping
        // forever.
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += unsigned(wrote);
    }
    return 0;
}

long long CFile::Seek(long long offset, unsigned origin)
{
    if (origin > end)
        return 0;
    const int whence = origin == begin ? SEEK_SET : origin == current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_fd, off_t(offset), whence);
    return position < 0 ? 0 : position;
}

long long CFile::GetPosition() const
{
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    return position < 0 ? 0 : position;
}

long long CFile::GetLength() const
{
    struct stat status;
    return m_fd >= 0 && ::fstat(m_fd, &status) == 0 ? status.st_size : 0;
}

void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
