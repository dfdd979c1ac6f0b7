#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace devserver {

struct SeedUser {
  QString username;
  QString password;
  QString email;
  QString displayName;
  bool mayRecord = true;
  bool locked = false;
  QStringList profileIds;    // empty: every profile
  QStringList accessTokens;  // host access tokens that log this user in
};

struct SeedProfile {
  QString id;
  QString title;
  QString description;
  QString supportsImageUploads;
  QString supportsVideoUploads;
};

// The starting content of a server: keys, users, profiles, the folder tree
// and the answers of the info calls. Read from a small JSON file.
class Seed {
 public:
  static std::optional<Seed> load(const QString& path, QString& error);

  QString apiKey;
  QString secretKey;
  QString loginType = "password";  // or "browser"
  QString serverVersion = "1.0.0";
  QString clientVersion;           // newest recorder on offer; empty: none
  std::vector<SeedUser> users;
  std::vector<SeedProfile> profiles;
  QJsonObject folders;             // {"name", "hash", "children": [...]}
  QJsonArray endpoints;            // texts or {"endpoint", "redirectTo"}
};

}  // namespace devserver
