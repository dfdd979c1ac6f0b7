#pragma once

#include "CallTable.h"
#include "ServerSettings.h"

namespace devserver {

// Tavrin.Endpoint.*: where to upload, and the list of alternative servers.
class EndpointCalls {
 public:
  explicit EndpointCalls(ServerSettings& settings) : settings_(settings) {}
  void registerIn(CallTable& table);

 private:
  RestAnswer endpoint(const RestCall& call);
  RestAnswer allEndpoints(const RestCall& call);

  ServerSettings& settings_;
};

}  // namespace devserver
