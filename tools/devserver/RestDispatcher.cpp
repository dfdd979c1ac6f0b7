/*
 * Checks a call in fixed order, API key, then signature or bearer token, then method name, and
 * runs the handler found in the table. The first check that fails decides the error, so only an
 * admitted call can learn that a method is unknown.
 */
#include "RestDispatcher.h"

#include "CallSignature.h"

#include <openssl/crypto.h>

namespace devserver {

RestDispatcher::RestDispatcher(std::string apiKey, std::string secretKey, AccountBook& accounts,
                               FaultSwitches& faults, CallTable table)
    : apiKey_(std::move(apiKey)),
      secretKey_(std::move(secretKey)),
      accounts_(accounts),
      faults_(faults),
      table_(std::move(table)) {}

RestAnswer RestDispatcher::dispatch(const RestCall& call) const {
  const std::string key = call.value("apiKey");
  // CRYPTO_memcmp takes a single length for both buffers, so the sizes must be equal before it
  // runs; its time does not depend on where the keys differ.
  if (key.size() != apiKey_.size() || CRYPTO_memcmp(key.data(), apiKey_.data(), key.size()) != 0) {
    return RestAnswer::failure(ServerError::invalidApiKey);
  }
  if (!signatureAccepted(call)) return RestAnswer::failure(ServerError::invalidSignature);
  const auto handler = table_.find(call.method());
  if (handler == table_.end()) return RestAnswer::failure(ServerError::unknownMethod);
  return handler->second(call);
}

// A call that carries a host's access token as bearer token is not signed.
bool RestDispatcher::signatureAccepted(const RestCall& call) const {
  if (faults_.refuseSignatures()) return false;
  // A call with an unknown token is refused here and does not fall back to its signature.
  if (!call.bearerToken().empty()) {
    return accounts_.userWithAccessToken(QString::fromStdString(call.bearerToken())) != nullptr;
  }
  return CallSignature::verify(secretKey_, call.parameters());
}

}  // namespace devserver
