#pragma once

#include <QString>

#include <memory>
#include <string>
#include <utility>

typedef struct evp_pkey_st EVP_PKEY;

namespace devserver {

// The client package the update check names: a zip whose folder
// "HalvornRecorder" holds the Debian package "HalvornTavrinInstaller.deb"
// and, beside it, its detached signature ("HalvornTavrinInstaller.deb.sig":
// DER ECDSA or RSA over SHA-256). Clients verify it against the public key of
// the signing identity, which the server writes into its state folder.
class UpdatePackage {
 public:
  static constexpr const char* publicKeyFile = "update-signing-public.pem";

  // Uses the PEM private key at keyPath, or makes a new key when it is
  // empty; writes the public key into the state folder. Serves the Debian
  // package at packagePath, or a small one of its own when that is empty.
  static std::unique_ptr<UpdatePackage> create(const QString& stateDir, const QString& keyPath,
                                               const QString& packagePath, QString& error);
  ~UpdatePackage();

  // The archive for a recorder of this version; empty when signing fails.
  std::string archive(const QString& version) const;

 private:
  UpdatePackage(EVP_PKEY* key, std::string package) : key_(key), package_(std::move(package)) {}
  std::string sign(const std::string& content) const;

  EVP_PKEY* key_;
  std::string package_;  // empty: made for the version asked
};

}  // namespace devserver
