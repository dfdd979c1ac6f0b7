#pragma once

#include <map>
#include <string>

namespace devserver {

// The SHA-1 call signature: the secret key followed by every value
// parameter's name and url-encoded value, names in byte order. The
// signature parameter itself is never part of what it signs.
class CallSignature {
 public:
  static constexpr const char* parameterName = "callSignature";

  static std::string compute(const std::string& secretKey,
                             const std::map<std::string, std::string>& parameters);
  static bool verify(const std::string& secretKey,
                     const std::map<std::string, std::string>& parameters);
};

}  // namespace devserver
