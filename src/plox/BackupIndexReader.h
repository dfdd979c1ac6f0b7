#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace PLOX {

// Reads a backup index front to back in large blocks, so that its many small
// records are taken from memory rather than each with system calls of its own.
class BackupIndexReader {
public:
    // False when the index cannot be opened.
    bool open(const std::string& path);

    std::uint64_t size() const { return m_size; }
    // Bytes of the index read so far.
    std::uint64_t position() const { return m_position; }

    // The tag of the next record, which stays unread; false at the end of the index.
    bool peekTag(std::uint32_t& tag);
    // False when the index ends first; the bytes it still held are then read.
    bool read(unsigned char* bytes, std::size_t size);

private:
    bool buffer(std::size_t size);
    std::size_t buffered() const { return m_block.size() - m_next; }

    std::ifstream m_stream;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    // Bytes read from the index; those before m_next are consumed.
    std::vector<unsigned char> m_block;
    std::size_t m_next = 0;
};

} // namespace PLOX
