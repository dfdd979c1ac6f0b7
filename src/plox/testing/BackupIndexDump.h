#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ploxtesting {

// A backup index read back record by record, to check what a crash leaves.
struct BackupIndexDump {
    struct Record {
        std::uint32_t tag = 0;
        std::uint32_t trackId = 0;
        // The record's bytes, tag included.
        std::vector<unsigned char> bytes;

        std::uint32_t u32(std::size_t offset) const;
        std::int32_t i32(std::size_t offset) const;
        std::uint64_t u64(std::size_t offset) const;
        double f64(std::size_t offset) const;
        // Four bytes as the characters they hold in the file (tags, codes).
        std::string text4(std::size_t offset) const;
    };

    std::vector<Record> records;
    // Bytes after the last whole record (a record cut off by the crash).
    std::size_t trailingBytes = 0;

    static BackupIndexDump read(const std::string& path);
    std::vector<Record> withTag(std::uint32_t tag, std::uint32_t trackId) const;
};

// Runs work in a child process that then ends abruptly while what work
// returned is still alive (an open writer, say), without any of the flushing
// or closing a normal end does, as a crash would.
void runThenCrash(std::shared_ptr<void> (*work)(const std::string&), const std::string& path);

} // namespace ploxtesting
