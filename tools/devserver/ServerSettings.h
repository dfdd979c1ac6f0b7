#pragma once

#include "Seed.h"

#include <QJsonArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace devserver {

// The answers that tests and developers switch while the server runs:
// login type, versions on offer, endpoint list, uploader actions.
class ServerSettings {
 public:
  ServerSettings(const Seed& seed, QString ownAddress);

  const QString& ownAddress() const { return ownAddress_; }

  QString loginType() const;
  void setLoginType(const QString& type);
  QString serverVersion() const;
  QString clientVersion() const;
  void setClientVersion(const QString& version);
  QJsonArray endpoints() const;  // the own address when none are set
  void setEndpoints(const QJsonArray& endpoints);

  // An action set for one presentation, or for all ("*"), wins over the
  // action the server derives from the presentation's state.
  std::optional<QString> uploaderActionOverride(const QString& presentationId) const;
  void setUploaderAction(const QString& presentationId, const QString& action);
  void clearUploaderActions();

 private:
  const QString ownAddress_;
  mutable std::mutex mutex_;
  QString loginType_;
  QString serverVersion_;
  QString clientVersion_;
  QJsonArray endpoints_;
  std::map<QString, QString> uploaderActions_;
};

}  // namespace devserver
