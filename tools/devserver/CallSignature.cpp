/*
 * Computes the SHA-1 signature of a call's parameters, and checks a received one by computing it
 * again.
 */
#include "CallSignature.h"

#include "UrlEncoding.h"

#include <QCryptographicHash>
#include <QByteArray>

#include <openssl/crypto.h>

namespace devserver {

std::string CallSignature::compute(const std::string& secretKey,
                                   const std::map<std::string, std::string>& parameters) {
  std::string text = secretKey;
  for (const auto& [name, value] : parameters) {
    // Skipping it lets verify() pass the received parameters as they are, signature included.
    if (name == parameterName) continue;
    text += name;
    text += urlEncode(value);
  }
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray::fromStdString(text), QCryptographicHash::Sha1);
  return digest.toHex().toStdString();
}

bool CallSignature::verify(const std::string& secretKey,
                           const std::map<std::string, std::string>& parameters) {
  const auto given = parameters.find(parameterName);
  if (given == parameters.end()) return false;
  const std::string expected = compute(secretKey, parameters);
  // CRYPTO_memcmp reads expected.size() bytes of both texts, so the sizes must match first.
  // toHex() writes lower case, so a signature in upper case fails.
  return given->second.size() == expected.size() &&
         CRYPTO_memcmp(given->second.data(), expected.data(), expected.size()) == 0;
}

}  // namespace devserver
