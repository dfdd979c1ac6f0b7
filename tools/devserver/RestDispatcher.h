#pragma once

#include "AccountBook.h"
#include "CallTable.h"
#include "FaultSwitches.h"

#include <string>

namespace devserver {

// Admits a call (API key, then signature or a host's bearer token) and
// hands it to the handler of its method.
class RestDispatcher {
 public:
  RestDispatcher(std::string apiKey, std::string secretKey, AccountBook& accounts,
                 FaultSwitches& faults, CallTable table);

  RestAnswer dispatch(const RestCall& call) const;

 private:
  bool signatureAccepted(const RestCall& call) const;

  std::string apiKey_;
  std::string secretKey_;
  AccountBook& accounts_;
  FaultSwitches& faults_;
  CallTable table_;
};

}  // namespace devserver
