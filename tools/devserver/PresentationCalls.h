#pragma once

#include "AccountBook.h"
#include "CallTable.h"
#include "PresentationStore.h"
#include "ProfileCalls.h"
#include "ServerSettings.h"

namespace devserver {

// Tavrin.Presentation.*: creating presentations, their state, the action
// the uploader should take with a job, cancelling.
class PresentationCalls {
 public:
  PresentationCalls(AccountBook& accounts, PresentationStore& store,
                    ServerSettings& settings, const ProfileCalls& profiles)
      : accounts_(accounts), store_(store), settings_(settings), profiles_(profiles) {}
  void registerIn(CallTable& table);

  static constexpr const char* keepIt = "HoldOnToIt";
  static constexpr const char* deleteIt = "DeleteIt";

 private:
  RestAnswer create(const RestCall& call);
  RestAnswer exists(const RestCall& call);
  RestAnswer isComplete(const RestCall& call);
  RestAnswer uploaderAction(const RestCall& call);
  RestAnswer cancel(const RestCall& call);

  // The presentation named by the call, after checking its auth code.
  std::optional<PresentationRecord> presentationOf(const RestCall& call, RestAnswer& failure) const;
  bool profileAllowed(const QString& profileId, const Session& session) const;
  QString uploaderActionFor(const PresentationRecord& presentation) const;

  AccountBook& accounts_;
  PresentationStore& store_;
  ServerSettings& settings_;
  const ProfileCalls& profiles_;
};

}  // namespace devserver
