#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devserver {

// A zip archive whose entries are stored uncompressed: enough for the small
// update package, which unzip must open.
class StoredZipArchive {
 public:
  void addFolder(const std::string& path);  // path ends in '/'
  void addFile(const std::string& path, const std::string& content);
  // An entry unzip makes into a symbolic link to target.
  void addSymbolicLink(const std::string& path, const std::string& target);
  std::string bytes() const;

 private:
  struct Entry {
    std::string path;
    std::string content;
    uint32_t mode;
  };
  std::vector<Entry> entries_;
};

}  // namespace devserver
