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
  bool refuseSignatures = false;
  std::vector<FaultSwitches::Rule> faults;

  // Nothing after printing the usage or an error to standard error.
  static std::optional<DevServerOptions> parse(const QStringList& arguments);
};

}  // namespace devserver
