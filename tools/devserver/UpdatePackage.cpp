/*
 * Signs a Debian package and wraps it with its signature in a zip. create() settles the package
 * and the key once and leaves the public key in the state folder; archive() then builds a zip on
 * each call. A failure in create() gives null and an error text, one in signing an empty archive.
 */
#include "UpdatePackage.h"

#include "DebianPackage.h"
#include "StoredZipArchive.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <optional>

namespace devserver {

namespace {

// The caller owns the key returned and must free it.
EVP_PKEY* readKey(const QString& path, QString& error) {
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "r");
  if (file == nullptr) {
    error = "cannot read the update signing key " + path;
    return nullptr;
  }
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (key == nullptr) error = path + " holds no PEM private key";
  return key;
}

bool writePublicKey(EVP_PKEY* key, const QString& path) {
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
  if (file == nullptr) return false;
  const bool written = PEM_write_PUBKEY(file, key) == 1;
  // Closing flushes the buffer, so a full disk may show only here. It comes first in the condition
  // so that the file is closed even after a failed write.
  return std::fclose(file) == 0 && written;
}

std::optional<std::string> readPackage(const QString& path, QString& error) {
  // An empty string is a success here and stands for the package made on demand; only nullopt
  // means failure.
  if (path.isEmpty()) return std::string();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read the update package " + path;
    return std::nullopt;
  }
  const QByteArray content = file.readAll();
  // An empty file must be refused, because archive() would take its empty content for "no package
  // given".
  if (content.isEmpty()) {
    error = "the update package " + path + " is empty";
    return std::nullopt;
  }
  return content.toStdString();
}

}  // namespace

std::unique_ptr<UpdatePackage> UpdatePackage::create(const QString& stateDir, const QString& keyPath,
                                                     const QString& packagePath, QString& error) {
  std::optional<std::string> served = readPackage(packagePath, error);
  if (!served) return nullptr;
  // Without a key path each call makes a new P-256 key, so the public key file changes with it.
  EVP_PKEY* key = keyPath.isEmpty() ? EVP_EC_gen("prime256v1") : readKey(keyPath, error);
  if (key == nullptr) {
    if (error.isEmpty()) error = "cannot make an update signing key";
    return nullptr;
  }
  // The package owns the key from here on, so the failure return below frees it too.
  std::unique_ptr<UpdatePackage> package(new UpdatePackage(key, std::move(*served)));
  const QString publicPath = QDir(stateDir).filePath(publicKeyFile);
  if (!writePublicKey(key, publicPath)) {
    error = "cannot write " + publicPath;
    return nullptr;
  }
  return package;
}

UpdatePackage::~UpdatePackage() { EVP_PKEY_free(key_); }

std::string UpdatePackage::archive(const QString& version) const {
  const std::string installer = package_.empty() ? DebianPackage::make(version.toStdString()) : package_;
  // The signature covers exactly the bytes stored in the zip, so the installer is made once and
  // used for both.
  const std::string signature = sign(installer);
  if (signature.empty()) return {};
  StoredZipArchive zip;
  zip.addFolder("HalvornRecorder/");
  zip.addFile("HalvornRecorder/HalvornTavrinInstaller.deb", installer);
  zip.addFile("HalvornRecorder/HalvornTavrinInstaller.deb.sig", signature);
  return zip.bytes();
}

std::string UpdatePackage::sign(const std::string& content) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t size = 0;
  // With no output buffer, the first EVP_DigestSign only reports the largest size the signature
  // can have.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size,
                     reinterpret_cast<const unsigned char*>(content.data()), content.size()) != 1) {
    return {};
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(content.data()), content.size()) != 1) {
    return {};
  }
  // A DER ECDSA signature varies in length, for P-256 up to 72 bytes, so the unused tail is cut
  // off.
  signature.resize(size);
  return signature;
}

}  // namespace devserver
