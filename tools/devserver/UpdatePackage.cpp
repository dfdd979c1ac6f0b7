#include "UpdatePackage.h"

#include "StoredZipArchive.h"

#include <QDir>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

namespace devserver {

namespace {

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
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::unique_ptr<UpdatePackage> UpdatePackage::create(const QString& stateDir, const QString& keyPath,
                                                     QString& error) {
  EVP_PKEY* key = keyPath.isEmpty() ? EVP_EC_gen("prime256v1") : readKey(keyPath, error);
  if (key == nullptr) {
    if (error.isEmpty()) error = "cannot make an update signing key";
    return nullptr;
  }
  std::unique_ptr<UpdatePackage> package(new UpdatePackage(key));
  const QString publicPath = QDir(stateDir).filePath(publicKeyFile);
  if (!writePublicKey(key, publicPath)) {
    error = "cannot write " + publicPath;
    return nullptr;
  }
  return package;
}

UpdatePackage::~UpdatePackage() { EVP_PKEY_free(key_); }

std::string UpdatePackage::archive(const QString& version) const {
  const std::string installer =
      "Halvorn Tavrin Recorder " + version.toStdString() + " (package of the development server)\n";
  const std::string signature = sign(installer);
  if (signature.empty()) return {};
  StoredZipArchive zip;
  zip.addFolder("HalvornRecorder/");
  zip.addFile("HalvornRecorder/HalvornTavrinInstaller.pkg", installer);
  zip.addFile("HalvornRecorder/HalvornTavrinInstaller.pkg.sig", signature);
  return zip.bytes();
}

std::string UpdatePackage::sign(const std::string& content) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  size_t size = 0;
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
  signature.resize(size);
  return signature;
}

}  // namespace devserver
