/*
 * Keeps the server's switchable answers behind one mutex, so that reading and changing them may
 * happen on different threads. The values start from the seed, and each getter returns a copy
 * taken under the lock, which a later set does not alter. Each call locks on its own, so a change
 * can fall between two getter calls.
 */
#include "ServerSettings.h"

namespace devserver {

ServerSettings::ServerSettings(const Seed& seed, QString ownAddress)
    : ownAddress_(std::move(ownAddress)),
      loginType_(seed.loginType),
      serverVersion_(seed.serverVersion),
      clientVersion_(seed.clientVersion),
      endpoints_(seed.endpoints) {}

QString ServerSettings::loginType() const {
  std::lock_guard lock(mutex_);
  return loginType_;
}

void ServerSettings::setLoginType(const QString& type) {
  std::lock_guard lock(mutex_);
  loginType_ = type;
}

QString ServerSettings::serverVersion() const {
  std::lock_guard lock(mutex_);
  return serverVersion_;
}

QString ServerSettings::clientVersion() const {
  std::lock_guard lock(mutex_);
  return clientVersion_;
}

void ServerSettings::setClientVersion(const QString& version) {
  std::lock_guard lock(mutex_);
  clientVersion_ = version;
}

QJsonArray ServerSettings::endpoints() const {
  std::lock_guard lock(mutex_);
  // An empty list counts as not set, so passing an empty array to setEndpoints brings the own
  // address back.
  if (endpoints_.isEmpty()) return QJsonArray{ownAddress_};
  return endpoints_;
}

void ServerSettings::setEndpoints(const QJsonArray& endpoints) {
  std::lock_guard lock(mutex_);
  endpoints_ = endpoints;
}

std::optional<QString> ServerSettings::uploaderActionOverride(const QString& presentationId) const {
  std::lock_guard lock(mutex_);
  // The exact id is tried before "*": with "*" set to A and "7" set to B, presentation 7 gets B
  // and 8 gets A.
  for (const QString& key : {presentationId, QString("*")}) {
    const auto it = uploaderActions_.find(key);
    if (it != uploaderActions_.end()) return it->second;
  }
  return std::nullopt;
}

void ServerSettings::setUploaderAction(const QString& presentationId, const QString& action) {
  std::lock_guard lock(mutex_);
  uploaderActions_[presentationId] = action;
}

void ServerSettings::clearUploaderActions() {
  std::lock_guard lock(mutex_);
  uploaderActions_.clear();
}

}  // namespace devserver
