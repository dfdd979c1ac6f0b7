/*
 * Turns an HTTP request into named parameters that handlers look up. Query parameters are taken
 * first, then the parts of a POST form, with file parts kept apart from the text values that
 * parameters() hands to the signature check.
 */
#include "RestCall.h"

#include "MultipartForm.h"

#include <httplib.h>

namespace devserver {

namespace {

std::string bearerTokenOf(const httplib::Request& request) {
  static const std::string prefix = "Bearer ";
  const std::string authorization = request.get_header_value("Authorization");
  // Matches only at the very start and with this exact case: "Bearer abc" gives abc, "bearer abc"
  // gives an empty token, which counts as no token.
  if (authorization.rfind(prefix, 0) != 0) return {};
  return authorization.substr(prefix.size());
}

}  // namespace

std::optional<RestCall> RestCall::fromHttp(const httplib::Request& request,
                                           const std::string& contentType,
                                           const std::string& body) {
  RestCall call;
  for (const auto& [name, value] : request.params) call.parameters_[name] = value;
  call.bearerToken_ = bearerTokenOf(request);
  // A POST with an empty body is still a valid call, made of its query parameters alone.
  if (request.method != "POST" || body.empty()) return call;
  const auto boundary = MultipartForm::boundaryOf(contentType);
  if (!boundary) return std::nullopt;
  const auto parts = MultipartForm::parse(body, *boundary);
  if (!parts) return std::nullopt;
  for (const MultipartForm::Part& part : *parts) {
    auto& target = part.isFile ? call.data_ : call.parameters_;
    // A form value replaces a query parameter of the same name, and a later part replaces an
    // earlier one.
    target[part.name] = part.content;
  }
  return call;
}

const std::string& RestCall::method() const {
  static const std::string none;
  const auto it = parameters_.find("method");
  return it == parameters_.end() ? none : it->second;
}

bool RestCall::has(const std::string& name) const {
  return parameters_.count(name) != 0;
}

std::string RestCall::value(const std::string& name) const {
  const auto it = parameters_.find(name);
  return it == parameters_.end() ? std::string() : it->second;
}

const std::string* RestCall::data(const std::string& name) const {
  const auto it = data_.find(name);
  return it == data_.end() ? nullptr : &it->second;
}

}  // namespace devserver
