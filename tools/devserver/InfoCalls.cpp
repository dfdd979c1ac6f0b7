/*
 * Answers questions about the server itself and keeps the usage data that clients send. The
 * simplest answers are built inside the table's lambdas; the others are methods that read the
 * settings on each call or pass the data to the event store.
 */
#include "InfoCalls.h"

#include <QStringList>

namespace devserver {

namespace {

// Dotted versions compared number by number; missing parts count as 0.
int compareVersions(const QString& a, const QString& b) {
  const QStringList left = a.split('.');
  const QStringList right = b.split('.');
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    // With 8.10 and 8.9 the second parts are 10 and 9, so the result is 1, while 8.1 and 8.1.0
    // give 0. A part that is not a number also counts as 0.
    const int l = i < left.size() ? left[i].toInt() : 0;
    const int r = i < right.size() ? right[i].toInt() : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

}  // namespace

void InfoCalls::registerIn(CallTable& table) {
  table["Tavrin.Info.Alive"] = [](const RestCall&) {
    return RestAnswer::success().add("aliveResponse", "alive");
  };
  table["Tavrin.Info.Version"] = [this](const RestCall&) {
    return RestAnswer::success().add("version", settings_.serverVersion());
  };
  table["Tavrin.Info.ClientVersion"] = [this](const RestCall&) {
    return RestAnswer::success().add("clientVersion", settings_.clientVersion());
  };
  table["Tavrin.Info.GetUpdateActionForClient"] = [this](const RestCall& c) { return updateAction(c); };
  table["Tavrin.Info.GetLoginType"] = [this](const RestCall& c) { return loginType(c); };
  table["Tavrin.Info.UsageData"] = [this](const RestCall& c) { return usageData(c); };
}

RestAnswer InfoCalls::updateAction(const RestCall& call) {
  const QString offered = settings_.clientVersion();
  const QString running = QString::fromStdString(call.value("recorderVersion"));
  // An empty version on either side means no offer, and so does a client that is newer than the
  // offered version.
  if (offered.isEmpty() || running.isEmpty() || compareVersions(running, offered) >= 0) {
    return RestAnswer::success().add("updateAction", "NoUpdate");
  }
  return RestAnswer::success()
      .add("updateAction", "RecommendedUpdate")
      .add("clientDownloadUrl", settings_.ownAddress() + packagePath());
}

RestAnswer InfoCalls::loginType(const RestCall&) {
  // Any login type other than browser answers false; both addresses are sent in either case.
  const bool browser = settings_.loginType() == "browser";
  return RestAnswer::success()
      .add("useHalvornLogin", browser ? "true" : "false")
      .add("HalvornLoginUrl", settings_.ownAddress() + "/login")
      .add("HalvornLoginLandingPage", settings_.ownAddress() + "/landing");
}

RestAnswer InfoCalls::usageData(const RestCall& call) {
  const std::string* data = call.data("usageData");
  if (data == nullptr) return RestAnswer::failure(ServerError::missingParameter);
  // A failed write still counts as a successful call; only the success field turns false.
  const bool stored = !events_.storeUsageData(*data).isEmpty();
  return RestAnswer::success().add("success", stored ? "true" : "false");
}

}  // namespace devserver
