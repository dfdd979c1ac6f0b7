#pragma once

#include <string>
#include <string_view>

namespace devserver {

// Percent-encoding as the clients sign values: every byte except ASCII
// letters, digits, '-', '.' and '_' becomes %XX with upper-case digits.
std::string urlEncode(std::string_view text);

// Decodes %XX escapes; '+' stays as it is. Malformed escapes pass through.
std::string urlDecode(std::string_view text);

}  // namespace devserver
