#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// A multipart/form-data body as the recorder's uploader writes it: header
// lines end in a bare line feed, a text value ends in a line feed and the
// bytes of a file part end in CR LF. Bodies from ordinary HTTP clients
// (CR LF everywhere) parse too.
class MultipartForm {
 public:
  struct Part {
    std::string name;
    bool isFile = false;
    std::string content;
  };

  static constexpr size_t maxParts = 1000;

  static std::optional<std::string> boundaryOf(std::string_view contentType);

  // The value of a text part from a body that may still be arriving, once
  // the whole value is there.
  static std::optional<std::string> peekValue(std::string_view partialBody, std::string_view name);

  // Parts in body order, or nothing when the body is not such a form.
  static std::optional<std::vector<Part>> parse(std::string_view body,
                                                std::string_view boundary);
};

}  // namespace devserver
