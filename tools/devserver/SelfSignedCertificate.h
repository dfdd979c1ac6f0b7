#pragma once

#include <QString>

namespace devserver {

// A fresh key and self-signed certificate for 127.0.0.1 and localhost,
// written as PEM files so that clients can trust exactly this server.
class SelfSignedCertificate {
 public:
  // Writes certPath and keyPath (the key readable by the owner only).
  static bool generate(const QString& certPath, const QString& keyPath, QString& error);
};

}  // namespace devserver
