/*
 * Splits a form body into named parts, and can read one text value from a body that is still
 * arriving. The boundary found in the content type is what parse needs to walk from delimiter to
 * delimiter: readHeader moves the position past a part's headers, then the content is cut at the
 * next delimiter. A break in this pattern refuses the whole body, and the parts read so far are
 * dropped.
 */
#include "MultipartForm.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

struct PartHeader {
  std::string name;
  bool isFile = false;
  bool usesCrLf = false;
};

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The value of key="..." in a header line, if present.
std::optional<std::string> quotedAttribute(std::string_view line, std::string_view key) {
  const std::string needle = std::string(key) + "=\"";
  size_t at = 0;
  while ((at = line.find(needle, at)) != std::string_view::npos) {
    // The key must begin a word, because a search for name=" also hits the end of filename=".
    const bool startsWord = at == 0 || line[at - 1] == ' ' || line[at - 1] == ';';
    const size_t valueStart = at + needle.size();
    if (startsWord) {
      const size_t valueEnd = line.find('"', valueStart);
      if (valueEnd == std::string_view::npos) return std::nullopt;
      return std::string(line.substr(valueStart, valueEnd - valueStart));
    }
    at = valueStart;
  }
  return std::nullopt;
}

// Reads header lines from pos up to the empty line; pos ends on the content.
std::optional<PartHeader> readHeader(std::string_view body, size_t& pos) {
  PartHeader header;
  bool sawName = false;
  while (pos < body.size()) {
    const size_t lineEnd = body.find('\n', pos);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(pos, lineEnd - pos);
    pos = lineEnd + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      header.usesCrLf = true;
    }
    if (line.empty()) {
      if (!sawName) return std::nullopt;
      return header;
    }
    if (lowerCase(line.substr(0, 20)) == "content-disposition:") {
      const auto name = quotedAttribute(line, "name");
      if (!name) return std::nullopt;
      header.name = *name;
      header.isFile = quotedAttribute(line, "filename").has_value();
      sawName = true;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MultipartForm::boundaryOf(std::string_view contentType) {
  const std::string lowered = lowerCase(contentType);
  if (lowered.rfind("multipart/form-data", 0) != 0) return std::nullopt;
  const size_t at = lowered.find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  // Lower-casing keeps the length, so the position found there fits the original text, from which
  // the boundary is taken because its case matters. The 9 is the length of boundary=.
  std::string boundary(contentType.substr(at + 9));
  const size_t end = boundary.find(';');
  if (end != std::string::npos) boundary.resize(end);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
    boundary = boundary.substr(1, boundary.size() - 2);
  }
  if (boundary.empty()) return std::nullopt;
  return boundary;
}

std::optional<std::string> MultipartForm::peekValue(std::string_view partialBody,
                                                  std::string_view name) {
  const std::string disposition = "name=\"" + std::string(name) + "\"";
  const size_t at = partialBody.find(disposition);
  if (at == std::string_view::npos) return std::nullopt;
  size_t valueStart = partialBody.find("\n\n", at);
  const size_t crLfStart = partialBody.find("\r\n\r\n", at);
  // The headers may end in either style, so the earlier empty line wins; a later one could belong
  // to another part.
  if (crLfStart != std::string_view::npos && (valueStart == std::string_view::npos || crLfStart < valueStart)) {
    valueStart = crLfStart + 4;
  } else if (valueStart != std::string_view::npos) {
    valueStart += 2;
  } else {
    return std::nullopt;
  }
  const size_t valueEnd = partialBody.find('\n', valueStart);
  // Without a line feed after it the value may still be growing, so nothing is returned yet.
  if (valueEnd == std::string_view::npos) return std::nullopt;
  std::string_view value = partialBody.substr(valueStart, valueEnd - valueStart);
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return std::string(value);
}

std::optional<std::vector<MultipartForm::Part>> MultipartForm::parse(
    std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  const std::string nextDelimiter = "\n" + delimiter;
  if (body.substr(0, delimiter.size()) != delimiter) return std::nullopt;
  size_t pos = delimiter.size();
  std::vector<Part> parts;
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;
    if (body.substr(pos, 2) == "\r\n") {
      pos += 2;
    } else if (body.substr(pos, 1) == "\n") {
      pos += 1;
    } else {
      return std::nullopt;
    }
    const auto header = readHeader(body, pos);
    if (!header || parts.size() >= maxParts) return std::nullopt;
    // The search starts one byte back, at the line feed that ended the headers, so that a
    // delimiter directly after them is found. In that case end is pos - 1, and the maximum below
    // makes the content empty.
    const size_t end = body.find(nextDelimiter, pos > 0 ? pos - 1 : 0);
    if (end == std::string_view::npos || end < pos - 1) return std::nullopt;
    size_t contentEnd = std::max(end, pos);
    const bool stripCr = header->isFile || header->usesCrLf;
    // In these cases one CR before the delimiter's line feed belongs to the line ending; in a text
    // part with bare line feeds it stays in the value. File bytes sent as ab, LF, CR, LF come out
    // as ab, LF.
    if (stripCr && contentEnd > pos && body[contentEnd - 1] == '\r') --contentEnd;
    parts.push_back({header->name, header->isFile,
                     std::string(body.substr(pos, contentEnd - pos))});
    // This lands just behind the boundary, the same spot as before the first round.
    pos = end + nextDelimiter.size();
  }
}

}  // namespace devserver
