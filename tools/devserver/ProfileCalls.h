#pragma once

#include "AccountBook.h"
#include "CallTable.h"
#include "Seed.h"

namespace devserver {

// Tavrin.Profile.*: the upload profiles and the folder tree of a user.
class ProfileCalls {
 public:
  ProfileCalls(AccountBook& accounts, const Seed& seed)
      : accounts_(accounts), seed_(seed) {}
  void registerIn(CallTable& table);

  // The profiles a session may use; a guest may use every profile.
  std::vector<SeedProfile> profilesFor(const Session& session) const;

 private:
  RestAnswer userProfiles(const RestCall& call);

  AccountBook& accounts_;
  const Seed& seed_;
};

}  // namespace devserver
