/*
 * Makes a new EC key, builds a certificate around it that is signed with the same key, and writes
 * both as PEM files. Each run gives a different pair, so a client must be given the new
 * certificate after each run.
 */
#include "SelfSignedCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace devserver {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using FilePtr = std::unique_ptr<FILE, decltype(&fclose)>;

constexpr long validSeconds = 30L * 24 * 3600;

bool addExtension(X509* cert, int nid, const char* value) {
  // Issuer and subject in the context are the same certificate, as it signs itself.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

CertPtr makeCertificate(EVP_PKEY* key) {
  CertPtr cert(X509_new(), &X509_free);
  if (!cert) return cert;
  // The field counts from zero: 2 stands for X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
  // Starts an hour in the past so that a client whose clock runs slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validSeconds);
  // Must come before the extensions, because the subject key identifier "hash" is computed from
  // this public key.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tavrin development server"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  const bool extended =
      addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
      addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
      addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
  // Signing comes last because the signature covers all fields set above.
  if (!extended || X509_sign(cert.get(), key, EVP_sha256()) == 0) cert.reset();
  return cert;
}

bool writePem(const QString& path, mode_t mode, const std::function<int(FILE*)>& write) {
  const QByteArray name = path.toLocal8Bit();
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  // The mode given to open applies only to a newly created file and is reduced by the umask.
  // Setting it again here covers an existing file too, before any key bytes are written.
  fchmod(fd, mode);
  // From here on fclose also closes the descriptor; only when fdopen fails must it be closed by
  // hand.
  FilePtr file(fdopen(fd, "w"), &fclose);
  if (!file) {
    ::close(fd);
    return false;
  }
  return write(file.get()) == 1;
}

}  // namespace

bool SelfSignedCertificate::generate(const QString& certPath, const QString& keyPath,
                                     QString& error) {
  KeyPtr key(EVP_EC_gen("prime256v1"), &EVP_PKEY_free);
  CertPtr cert = key ? makeCertificate(key.get()) : CertPtr(nullptr, &X509_free);
  if (!cert) {
    error = "cannot make the TLS certificate";
    return false;
  }
  const bool keyWritten = writePem(keyPath, 0600, [&](FILE* f) {
    // Without a cipher the key is written unencrypted, so loading it needs no passphrase.
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  const bool certWritten = writePem(certPath, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  if (!keyWritten || !certWritten) {
    error = "cannot write the TLS certificate to " + certPath;
    return false;
  }
  return true;
}

}  // namespace devserver
