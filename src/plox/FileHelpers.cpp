#include "FileHelpers.h"

#include <filesystem>
#include <istream>
#include <limits>
#include <ostream>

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

} // namespace PLOX
