#pragma once

#include "FaultSwitches.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace devserver {

struct DevServerOptions {
  QString host = "127.0.0.1";
  int port = 8443;
  bool plainHttp = false;
  QString stateDir;
  QString seedFile;
  QString apiKey;     // overrides the seed's
  QString secretKey;  // overrides the seed's
  QString updateSigningKey;  // PEM private key; a new key when empty
  QString updatePackage;     // Debian package to offer; a small one of the server's when empty
  bool refuseSignatures = false;
  std::vector<FaultSwitches::Rule> faults;

  // Nothing after printing the usage (exitCode 0) or an error (exitCode 2).
  static std::optional<DevServerOptions> parse(const QStringList& arguments, int& exitCode);
};

}  // namespace devserver
