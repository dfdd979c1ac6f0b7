#pragma once

#include "FaultSwitches.h"
#include "ServerSettings.h"

#include <QJsonObject>

namespace httplib { class Server; struct Request; struct Response; }

namespace devserver {

// POST /__control with a JSON object: switches faults and answers while the
// server runs. Only callers on this computer's loopback are heard.
class ControlEndpoint {
 public:
  static constexpr const char* path = "/__control";

  ControlEndpoint(FaultSwitches& faults, ServerSettings& settings)
      : faults_(faults), settings_(settings) {}
  void registerIn(httplib::Server& server);

  // Applies a command; returns an error text, empty on success. Nothing is
  // applied when any part of the command is invalid.
  QString apply(const QJsonObject& command);

 private:
  void handle(const httplib::Request& request, httplib::Response& response);

  FaultSwitches& faults_;
  ServerSettings& settings_;
};

}  // namespace devserver
