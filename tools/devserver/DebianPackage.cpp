/*
 * Builds a small Debian package in memory, without outside tools. make() wraps two tar archives
 * from tarFile() into ar members from arMember(), in the order dpkg expects, with "debian-binary"
 * first. With the time stamp fixed, the bytes depend on the version alone.
 */
#include "DebianPackage.h"

#include <cstdio>

namespace devserver {

namespace {

constexpr std::size_t tarBlock = 512;
constexpr long fixedTime = 1767225600;  // 2026-01-01, so that the same version gives the same bytes

// A right-aligned, zero-padded octal number filling width - 1 digits and a NUL.
void putOctal(std::string& header, std::size_t offset, std::size_t width, unsigned long value) {
  std::snprintf(header.data() + offset, width, "%0*lo", int(width - 1), value);
}

// Overwrites in place and keeps the header's length, so the text must fit its field; nothing here
// cuts it.
void putText(std::string& header, std::size_t offset, const std::string& text) {
  header.replace(offset, text.size(), text);
}

std::string padded(std::string content, std::size_t multiple, char fill) {
  // The outer modulo adds nothing to content that already fits: 512 bytes stay 512, while 120
  // bytes get 392 more.
  content.append((multiple - content.size() % multiple) % multiple, fill);
  return content;
}

// Fields of an ar header are filled with spaces, and longer text is cut to the width.
std::string fieldOf(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.append(width - field.size(), ' ');
  return field;
}

}  // namespace

std::string DebianPackage::make(const std::string& version) {
  const std::string control =
      "Package: halvorn-tavrin-devserver-update\n"
      "Version: " + version + "\n"
      "Architecture: all\n"
      "Maintainer: Tavrin development server <devserver@localhost>\n"
      "Description: Update package of the Tavrin development server\n"
      " Stands in for a recorder update in development and tests; it installs a note only.\n";
  const std::string note = "Update package " + version + " of the Tavrin development server.\n";
  // Two zero blocks mark the end of a tar archive.
  const std::string end(2 * tarBlock, '\0');
  return "!<arch>\n" + arMember("debian-binary", "2.0\n") +
         arMember("control.tar", tarFile("./control", control) + end) +
         arMember("data.tar", tarFile("./usr/share/doc/halvorn-tavrin-devserver-update/README", note) + end);
}

// One ustar entry: a regular file owned by root, mode 0644.
std::string DebianPackage::tarFile(const std::string& path, const std::string& content) {
  std::string header(tarBlock, '\0');
  putText(header, 0, path);
  putOctal(header, 100, 8, 0644);
  putOctal(header, 108, 8, 0);
  putOctal(header, 116, 8, 0);
  putOctal(header, 124, 12, content.size());
  putOctal(header, 136, 12, fixedTime);
  header[156] = '0';
  // The literal is split so that "\0" is not read together with the digits "00" as one octal
  // escape; the length 8 keeps the NUL inside.
  putText(header, 257, std::string("ustar\0" "00", 8));
  putText(header, 265, "root");
  putText(header, 297, "root");
  // The checksum counts its own field as eight spaces. The sum is then written as six digits and a
  // NUL, which leaves the last space standing. Six digits are enough, as 512 bytes of 255 add up
  // to 377000 octal.
  header.replace(148, 8, 8, ' ');
  unsigned long sum = 0;
  for (const char byte : header) sum += static_cast<unsigned char>(byte);
  putOctal(header, 148, 7, sum);
  return header + padded(content, tarBlock, '\0');
}

std::string DebianPackage::arMember(const std::string& name, const std::string& content) {
  // The widths and the two closing characters make 60 bytes. The size field holds the length
  // before padding, since the filler that brings a member to an even length does not count.
  const std::string header = fieldOf(name, 16) + fieldOf(std::to_string(fixedTime), 12) + fieldOf("0", 6) +
                             fieldOf("0", 6) + fieldOf("100644", 8) + fieldOf(std::to_string(content.size()), 10) +
                             "`\n";
  return header + padded(content, 2, '\n');
}

}  // namespace devserver
