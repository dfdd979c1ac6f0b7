/*
 * Collects entries in memory and writes them out as a zip in one pass. Each entry's local header
 * and content go straight to the output while its central record gathers in a second buffer, which
 * follows the last entry and precedes the end record. Entries keep the order in which they were
 * added. Sizes and offsets have 32 bits, path lengths and the entry count 16, so the archive must
 * stay within those ranges.
 */
#include "StoredZipArchive.h"

#include <zlib.h>

namespace devserver {

namespace {

constexpr uint16_t versionNeeded = 10;
// The high byte 3 names Unix as the host system, which makes unzip read the file mode from the
// external attributes.
constexpr uint16_t madeByUnix = (3 << 8) | 20;
// Year since 1980 from bit 9, month from bit 5, then the day: 46 << 9 | 1 << 5 | 1 is 23585, 1
// January 2026. A fixed date keeps the bytes equal for equal entries.
constexpr uint16_t dosDate = (2026 - 1980) << 9 | 1 << 5 | 1;

void put16(std::string& out, uint16_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  put16(out, uint16_t(value & 0xFFFF));
  put16(out, uint16_t(value >> 16));
}

uint32_t crcOf(const std::string& content) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
}

// The fields that the local header and the central record share.
void putCommon(std::string& out, const std::string& path, const std::string& content) {
  put16(out, versionNeeded);
  put16(out, 0);  // flags
  put16(out, 0);  // stored
  put16(out, 0);  // time
  put16(out, dosDate);
  put32(out, crcOf(content));
  // Compressed and uncompressed size, equal because the content is stored.
  put32(out, uint32_t(content.size()));
  put32(out, uint32_t(content.size()));
  put16(out, uint16_t(path.size()));
  put16(out, 0);  // extra field
}

}  // namespace

void StoredZipArchive::addFolder(const std::string& path) {
  entries_.push_back({path, {}, 040755});
}

void StoredZipArchive::addFile(const std::string& path, const std::string& content) {
  entries_.push_back({path, content, 0100644});
}

void StoredZipArchive::addSymbolicLink(const std::string& path, const std::string& target) {
  // A link's content is its target path; the type bits in the mode tell it from a file.
  entries_.push_back({path, target, 0120777});
}

std::string StoredZipArchive::bytes() const {
  std::string out;
  std::string central;
  for (const Entry& entry : entries_) {
    // Taken before the header is written, since the central record must point at the header's
    // first byte.
    const uint32_t offset = uint32_t(out.size());
    put32(out, 0x04034b50);
    putCommon(out, entry.path, entry.content);
    out += entry.path + entry.content;
    put32(central, 0x02014b50);
    put16(central, madeByUnix);
    putCommon(central, entry.path, entry.content);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The Unix mode sits in the upper half: 0100644 is 0x81A4 and becomes 0x81A40000.
    put32(central, entry.mode << 16);
    put32(central, offset);
    central += entry.path;
  }
  const uint32_t centralOffset = uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, uint16_t(entries_.size()));
  put16(out, uint16_t(entries_.size()));
  put32(out, uint32_t(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

}  // namespace devserver
