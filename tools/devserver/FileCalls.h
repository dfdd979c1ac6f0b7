#pragma once

#include "AccountBook.h"
#include "CallTable.h"
#include "PresentationStore.h"

namespace devserver {

// Tavrin.File.*: announcing a file, appending its bytes, asking its size.
class FileCalls {
 public:
  FileCalls(AccountBook& accounts, PresentationStore& store)
      : accounts_(accounts), store_(store) {}
  void registerIn(CallTable& table);

 private:
  RestAnswer create(const RestCall& call);
  RestAnswer appendData(const RestCall& call);
  RestAnswer currentSize(const RestCall& call);

  // The file named by "fileId" when the auth code is valid and its
  // presentation still stands; otherwise the failure to answer.
  std::optional<FileRecord> fileOf(const RestCall& call, RestAnswer& failure) const;

  AccountBook& accounts_;
  PresentationStore& store_;
};

}  // namespace devserver
