// For tests: remembers a password in the secret service of the caller's own
// session, as the host would, for a test that runs the host as another user.
//   store_password SERVICE ACCOUNT   (the password on standard input)
#include "KeychainAccess.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_password SERVICE ACCOUNT < password\n");
        return 64;
    }
    std::string password;
    std::getline(std::cin, password);
    const QString service = QString::fromLocal8Bit(argv[1]);
    const QString account = QString::fromLocal8Bit(argv[2]);
    KeychainAccess::savePasswordToKeychainForUser(account, QString::fromStdString(password), service);
    return KeychainAccess::getPasswordFromKeychainForUser(account, service).isNull() ? 1 : 0;
}
