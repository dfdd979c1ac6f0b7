/*
 * Reads the seed file into a Seed. Only an unreadable file or content that is not a JSON object
 * makes loading fail, with the reason in error; missing keys or values of the wrong type fall back
 * to defaults.
 */
#include "Seed.h"

#include <QFile>
#include <QJsonDocument>

namespace devserver {

namespace {

// A missing or non-array value gives an empty list, which for a user's profiles means every
// profile.
QStringList stringList(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& item : value.toArray()) list << item.toString();
  return list;
}

SeedUser readUser(const QJsonObject& object) {
  SeedUser user;
  user.username = object["username"].toString();
  user.password = object["password"].toString();
  user.email = object["email"].toString();
  // Needs username to be read first, since that is the fallback for a user without a display name.
  user.displayName = object["displayName"].toString(user.username);
  user.mayRecord = object["mayRecord"].toBool(true);
  user.locked = object["locked"].toBool(false);
  user.profileIds = stringList(object["profiles"]);
  user.accessTokens = stringList(object["accessTokens"]);
  return user;
}

SeedProfile readProfile(const QJsonObject& object) {
  // Filled by position in the field order of SeedProfile. The two upload flags must be texts in
  // the JSON: a bare true is not a string, so supportsImageUploads would become "False".
  return {object["id"].toString(), object["title"].toString(),
          object["description"].toString(),
          object["supportsImageUploads"].toString("False"),
          object["supportsVideoUploads"].toString("True")};
}

}  // namespace

std::optional<Seed> Seed::load(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QString("cannot read seed file %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (!document.isObject()) {
    error = QString("seed file %1 is not a JSON object: %2").arg(path, parseError.errorString());
    return std::nullopt;
  }
  const QJsonObject root = document.object();
  Seed seed;
  seed.apiKey = root["apiKey"].toString();
  seed.secretKey = root["secretKey"].toString();
  // Passes the member's initial value as the default, so the defaults stay in one place, the class
  // definition.
  seed.loginType = root["loginType"].toString(seed.loginType);
  seed.serverVersion = root["serverVersion"].toString(seed.serverVersion);
  seed.clientVersion = root["clientVersion"].toString();
  for (const QJsonValue& user : root["users"].toArray()) seed.users.push_back(readUser(user.toObject()));
  for (const QJsonValue& profile : root["profiles"].toArray()) {
    seed.profiles.push_back(readProfile(profile.toObject()));
  }
  seed.folders = root["folders"].toObject();
  seed.endpoints = root["endpoints"].toArray();
  return seed;
}

}  // namespace devserver
