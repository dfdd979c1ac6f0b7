#pragma once

#include <string>

namespace devserver {

// The smallest Debian package the update can offer when no real one is given:
// an ar archive of "debian-binary", an uncompressed control.tar and a
// data.tar holding one documentation file. It installs nothing of the
// recorder, so trying the update on a development machine harms nothing.
class DebianPackage {
 public:
  static std::string make(const std::string& version);

 private:
  static std::string tarFile(const std::string& path, const std::string& content);
  static std::string arMember(const std::string& name, const std::string& content);
};

}  // namespace devserver
