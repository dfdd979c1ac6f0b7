/*
 * Serves small reads from a memory block that is refilled from the index file. Both peekTag and
 * read first ask buffer for enough bytes, but only read consumes them, moving m_next in the block
 * and m_position in the file together.
 */
#include "BackupIndexReader.h"

#include "CrossPlatformUtil.h"
#include "FileHelpers.h"

#include <algorithm>
#include <cstring>

namespace PLOX {

namespace {

// Large enough that reading costs few system calls, small enough to stay in the cache.
constexpr std::size_t kBlockSize = 1 << 20;

} // namespace

bool BackupIndexReader::open(const std::string& path)
{
    CrossPlatformUtil::fileOpen(m_stream, path, std::ios::in);
    if (!m_stream.is_open())
        return false;
    const std::int64_t size = calcFileSize(m_stream);
    // A size that could not be determined is reported as 0.
    m_size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    return true;
}

bool BackupIndexReader::peekTag(std::uint32_t& tag)
{
    if (!buffer(sizeof tag))
        return false;
    tag = loadLittleEndian<std::uint32_t>(&m_block[m_next]);
    return true;
}

bool BackupIndexReader::read(unsigned char* bytes, std::size_t size)
{
    const bool whole = buffer(size);
    // At the end of the index this is less than size: with 20 bytes left, a request for 48 copies
    // 20 and returns false.
    const std::size_t count = std::min(size, buffered());
    std::memcpy(bytes, m_block.data() + m_next, count);
    m_next += count;
    m_position += count;
    return whole;
}

// False when the index ends before size bytes are buffered.
bool BackupIndexReader::buffer(std::size_t size)
{
    if (buffered() >= size)
        return true;
    // Drops the consumed bytes and moves the unread tail to the front, so a record split across
    // two blocks becomes contiguous.
    m_block.erase(m_block.begin(), m_block.begin() + static_cast<std::ptrdiff_t>(m_next));
    m_next = 0;
    const std::size_t kept = m_block.size();
    // A request larger than a block still fits, because the block grows to it.
    m_block.resize(kept + std::max(kBlockSize, size));
    m_stream.read(reinterpret_cast<char*>(m_block.data() + kept), static_cast<std::streamsize>(m_block.size() - kept));
    // Cuts off what the stream could not fill, so stale zeros never count as data.
    m_block.resize(kept + static_cast<std::size_t>(m_stream.gcount()));
    return buffered() >= size;
}

} // namespace PLOX
