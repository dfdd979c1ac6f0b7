#pragma once

#include <QString>

#include <atomic>
#include <string>

namespace devserver {

// Usage events, usage data and crash reports, one file each in the state
// folder, so that tests and developers can look at what clients sent.
class EventStore {
 public:
  explicit EventStore(QString stateDir);

  // The name of the stored file, or empty when it could not be written.
  QString storeAnalytics(const std::string& body);
  QString storeCrashReport(const std::string& body);
  QString storeUsageData(const std::string& body);

 private:
  QString store(const QString& folder, const QString& suffix, const std::string& body);

  QString stateDir_;
  std::atomic<int> counter_{0};
};

}  // namespace devserver
