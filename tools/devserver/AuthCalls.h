#pragma once

#include "AccountBook.h"
#include "CallTable.h"

namespace devserver {

// Tavrin.Auth.*: password, guest and access-token logins, code checks.
class AuthCalls {
 public:
  explicit AuthCalls(AccountBook& accounts) : accounts_(accounts) {}
  void registerIn(CallTable& table);

 private:
  RestAnswer authenticate(const RestCall& call);
  RestAnswer authCodeForToken(const RestCall& call);
  RestAnswer isValidAuthCode(const RestCall& call);

  AccountBook& accounts_;
};

}  // namespace devserver
