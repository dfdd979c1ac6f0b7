/*
 * Provides byte swapping, stream measuring and seeking, and two ways to open a recording file. The
 * stream helpers turn failures into -1. The openers return a bare descriptor that the caller must
 * close; one accepts a suitable existing file, the other insists on making a new one.
 */
#include "FileHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <limits>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace PLOX {

std::uint16_t swapInt(std::uint16_t value) { return __builtin_bswap16(value); }
std::uint32_t swapInt(std::uint32_t value) { return __builtin_bswap32(value); }
std::uint64_t swapInt(std::uint64_t value) { return __builtin_bswap64(value); }

std::int64_t calcFileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t calcFileSize(std::istream& stream)
{
    const auto position = stream.tellg();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(position);
    return end < 0 ? -1 : toInt64(end);
}

std::int64_t fileReadPosOf(std::istream& stream)
{
    return stream.fail() ? -1 : toInt64(stream.tellg());
}

std::int64_t fileWritePosOf(std::ostream& stream)
{
    return stream.fail() ? -1 : toInt64(stream.tellp());
}

// Reaching 5000000000 from 0 takes steps of 2147483647, 2147483647 and 705032706. On a failed
// stream the loop does not run.
void seekWritePos(std::ostream& stream, std::int64_t position)
{
    constexpr std::int64_t kLargestForward = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLargestBackward = std::int64_t{1} << 31;
    std::int64_t remaining = position - fileWritePosOf(stream);
    while (remaining != 0 && stream.good()) {
        const std::int64_t step = remaining > 0 ? std::min(remaining, kLargestForward)
                                                : std::max(remaining, -kLargestBackward);
        stream.seekp(step, std::ios::cur);
        remaining -= step;
    }
}

std::int64_t toInt64(const std::streampos& position)
{
    return static_cast<std::int64_t>(static_cast<std::streamoff>(position));
}

namespace {

// Examines the open descriptor and not the path, so the answer concerns the very file that will be
// written, even if the name is changed meanwhile.
bool isOwnPlainFile(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && status.st_nlink == 1;
}

} // namespace

int openOwnFileForWriting(const std::string& path)
{
    // O_TRUNC is left out on purpose: the file may be emptied only after its owner, type and link
    // count are checked.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    if (!isOwnPlainFile(descriptor)) {
        ::close(descriptor);
        errno = EPERM;
        return -1;
    }
    // The mode given to open applies only to a file it creates, so an existing one at 0644 needs
    // fchmod.
    if (::fchmod(descriptor, 0600) != 0 || ::ftruncate(descriptor, 0) != 0) {
        // close may overwrite errno, which the caller reads for the cause.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

int createFileExclusively(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The umask can take bits away from the mode given to open; fchmod is not subject to it.
    if (descriptor >= 0)
        ::fchmod(descriptor, 0600);
    return descriptor;
}

} // namespace PLOX
