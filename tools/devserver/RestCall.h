#pragma once

#include <map>
#include <optional>
#include <string>

namespace httplib { struct Request; }

namespace devserver {

// One REST call as received: value parameters from the query string (GET)
// or the multipart form (POST), byte parameters from the form's file parts.
class RestCall {
 public:
  // Nothing when a POST body is not a readable multipart form.
  static std::optional<RestCall> fromHttp(const httplib::Request& request,
                                          const std::string& contentType,
                                          const std::string& body);

  const std::string& method() const;
  bool has(const std::string& name) const;
  std::string value(const std::string& name) const;
  const std::string* data(const std::string& name) const;
  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  const std::string& bearerToken() const { return bearerToken_; }

  // Set by a fault switch: store at most this many bytes of a chunk.
  std::optional<size_t> chunkLimit;

 private:
  std::map<std::string, std::string> parameters_;
  std::map<std::string, std::string> data_;
  std::string bearerToken_;
};

}  // namespace devserver
