/*
 * Splits a backup index into its records, so that tests can look at what a killed process left.
 * read walks from the front, letting recordSize tell how far each record reaches, and keeps a copy
 * of each whole one; the accessors and withTag then work on those copies. The walk stops at a
 * record that is cut off and counts the bytes left. runThenCrash provides the killed process.
 */
#include "BackupIndexDump.h"

#include "BackupRecords.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace ploxtesting {

namespace {

using namespace PLOX::BackupRecords;

// Copies with memcpy because the offset may not be aligned for T, and takes the machine's own byte
// order. A value reaching past the end reads as zero.
template <typename T>
T load(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
}

// Size of the record at the start of rest, or 0 when it is cut off or unknown.
std::size_t recordSize(const std::vector<unsigned char>& file, std::size_t at)
{
    const auto tag = load<std::uint32_t>(file, at);
    if (tag == kHeaderTag)
        return kHeaderRecordSize;
    if (tag == kVideoTrackTag)
        return kVideoTrackRecordSize;
    if (tag == kAudioTrackTag)
        return kAudioTrackRecordSize;
    if (tag == kSampleTag)
        return kSampleRecordSize;
    // Parameter sets vary in length: a fixed head, then as many bytes as the number at offset 8
    // says. If the head itself is cut off, its size alone already passes the end of the file,
    // which stops read.
    if (tag == kSequenceParameterSetTag || tag == kPictureParameterSetTag)
        return at + kParameterSetHeadSize <= file.size() ? kParameterSetHeadSize + load<std::uint32_t>(file, at + 8)
                                                         : kParameterSetHeadSize;
    // Without a known tag there is no length, so the start of the next record could not be found.
    throw std::runtime_error("unknown backup record tag");
}

} // namespace

std::uint32_t BackupIndexDump::Record::u32(std::size_t offset) const { return load<std::uint32_t>(bytes, offset); }
std::int32_t BackupIndexDump::Record::i32(std::size_t offset) const { return load<std::int32_t>(bytes, offset); }
std::string BackupIndexDump::Record::text4(std::size_t offset) const
{
    if (offset + 4 > bytes.size())
        return {};
    return std::string(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset) + 4);
}

std::uint64_t BackupIndexDump::Record::u64(std::size_t offset) const { return load<std::uint64_t>(bytes, offset); }
double BackupIndexDump::Record::f64(std::size_t offset) const { return load<double>(bytes, offset); }

BackupIndexDump BackupIndexDump::read(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(stream), {}};
    BackupIndexDump dump;
    std::size_t at = 0;
    // Fewer than four bytes cannot hold a tag and count as trailing.
    while (at + 4 <= file.size()) {
        const std::size_t size = recordSize(file, at);
        if (at + size > file.size())
            break;
        Record record;
        record.bytes.assign(file.begin() + at, file.begin() + at + size);
        record.tag = record.u32(0);
        // The header belongs to no track and gets 0; the other records hold their track at offset
        // 4.
        record.trackId = record.tag == kHeaderTag ? 0 : record.u32(4);
        dump.records.push_back(std::move(record));
        at += size;
    }
    // A file ending 10 bytes into a record gives 10; an empty or unopened file gives 0 and no
    // records.
    dump.trailingBytes = file.size() - at;
    return dump;
}

std::vector<BackupIndexDump::Record> BackupIndexDump::withTag(std::uint32_t tag, std::uint32_t trackId) const
{
    std::vector<Record> found;
    for (const auto& record : records)
        if (record.tag == tag && record.trackId == trackId)
            found.push_back(record);
    return found;
}

void runThenCrash(std::shared_ptr<void> (*work)(const std::string&), const std::string& path)
{
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const auto stillOpen = work(path);
        // _exit runs no destructors or exit handlers and flushes no stdio buffers, so stillOpen is
        // never released and the file stays as it was.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal or another status did not finish work, so its file would prove
    // nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the recording child did not run to its crash");
}

} // namespace ploxtesting
