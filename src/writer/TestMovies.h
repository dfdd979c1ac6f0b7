#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Movie files for the tests of the whole-file rewrites: real ones written
// through the library, and atoms built byte by byte.
namespace TestMovies {

using Bytes = std::vector<uint8_t>;

Bytes atom(const char (&type)[5], const Bytes& payload);
// An atom with a 64-bit size field.
Bytes longAtom(const char (&type)[5], const Bytes& payload);
Bytes be32(uint32_t value);
Bytes be64(uint64_t value);
Bytes join(std::initializer_list<Bytes> parts);
// A chunk-offset table ('stco' or 'co64') with the given entries.
Bytes chunkOffsets(const char (&type)[5], const std::vector<uint64_t>& entries);
// A movie header holding one track whose sample table holds the given table.
Bytes movieHeader(const Bytes& table, size_t padding = 0);

void write(const std::filesystem::path& path, const Bytes& bytes);
Bytes read(const std::filesystem::path& path);

// Top-level atoms as (type, size), walked from the file's start.
std::vector<std::pair<std::string, uint64_t>> topLevelAtoms(const std::filesystem::path& path);
// The entries of every 'stco' and 'co64' table, in file order.
std::vector<uint64_t> chunkOffsetsOf(const std::filesystem::path& path);

// One second of H.264 video and AAC audio, written through the library.
void writeRealMovie(const std::filesystem::path& path, const std::string& fileType);

// A scratch folder removed at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace TestMovies
