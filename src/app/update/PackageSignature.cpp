/*
 * Decides whether a package carries a valid detached signature for a given public key. verifies()
 * loads the key and the signature first, then feeds the package in blocks to an OpenSSL digest
 * context and compares at the end. Whatever fails on the way, from a missing file to a read error,
 * gives false.
 */
#include "PackageSignature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Far more than any signature of the schemes the maker uses.
constexpr off_t maximumSignatureSize = 16 * 1024;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A regular file, never one a symbolic link names.
Descriptor openRegular(const QString& path)
{
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat status {};
    // The check is made on the open descriptor, not the path, so it concerns the very file that is
    // read later.
    if (file.fd >= 0 && (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(file.fd);
        // Keeps the destructor from closing the same number twice and tells callers that nothing
        // is open.
        file.fd = -1;
    }
    return file;
}

// An empty path, a file that cannot be opened and one without a PEM public key all give a null
// key, which verifies() refuses.
Key publicKey(const QString& path)
{
    FILE* file = path.isEmpty() ? nullptr : std::fopen(QFile::encodeName(path).constData(), "re");
    if (file == nullptr)
        return Key(nullptr, EVP_PKEY_free);
    Key key(PEM_read_PUBKEY(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::fclose(file);
    return key;
}

std::optional<std::vector<unsigned char>> signature(const QString& path)
{
    const Descriptor file = openRegular(path);
    struct stat status {};
    // Accepts 1 to 16384 bytes; the bound is checked before the buffer is allocated.
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || status.st_size <= 0 || status.st_size > maximumSignatureSize)
        return std::nullopt;
    std::vector<unsigned char> bytes(size_t(status.st_size));
    if (::read(file.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return std::nullopt;
    return bytes;
}

// Streams the package through the verifier, so its size does not matter.
bool digestPackage(EVP_MD_CTX* context, const QString& path)
{
    const Descriptor file = openRegular(path);
    if (file.fd < 0)
        return false;
    unsigned char buffer[64 * 1024];
    ssize_t length = 0;
    while ((length = ::read(file.fd, buffer, sizeof buffer)) > 0) {
        if (EVP_DigestVerifyUpdate(context, buffer, size_t(length)) != 1)
            return false;
    }
    // read() gives 0 at the end of the file and -1 on an error, so a package read only in part
    // does not count as digested.
    return length == 0;
}

} // namespace

bool PackageSignature::verifies(const QString& packagePath, const QString& signaturePath, const QString& publicKeyPath)
{
    const Key key = publicKey(publicKeyPath);
    const auto expected = signature(signaturePath);
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !expected || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // OpenSSL answers 1 for a match, 0 for a mismatch and may answer a negative number for other
    // errors, hence the comparison with 1.
    return digestPackage(context.get(), packagePath) &&
           EVP_DigestVerifyFinal(context.get(), expected->data(), expected->size()) == 1;
}
