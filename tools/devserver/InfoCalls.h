#pragma once

#include "CallTable.h"
#include "EventStore.h"
#include "ServerSettings.h"

namespace devserver {

// Tavrin.Info.*: liveness, versions, the update offer, the login type and
// usage data.
class InfoCalls {
 public:
  InfoCalls(ServerSettings& settings, EventStore& events) : settings_(settings), events_(events) {}
  void registerIn(CallTable& table);

  static QString packagePath() { return "/downloads/HalvornRecorder.zip"; }

 private:
  RestAnswer updateAction(const RestCall& call);
  RestAnswer loginType(const RestCall& call);
  RestAnswer usageData(const RestCall& call);

  ServerSettings& settings_;
  EventStore& events_;
};

}  // namespace devserver
