#pragma once

#include "Seed.h"
#include "ServerErrors.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace devserver {

struct Session {
  QString username;  // empty for a guest
  QString email;
  QString displayName;

  // Whose presentations the session may touch.
  QString owner() const { return username.isEmpty() ? "guest " + displayName : username; }
};

struct LoginResult {
  QString authCode;  // empty when refused
  std::optional<ServerError> error;
  Session session;
};

// Users come from the seed; the authorisation codes handed out are kept in
// the state folder so that they outlive a restart of the server.
class AccountBook {
 public:
  AccountBook(QString stateDir, std::vector<SeedUser> users);

  LoginResult login(const QString& username, const QString& password);
  LoginResult loginAsGuest(const QString& name, const QString& email);
  LoginResult loginWithAccessToken(const QString& token);
  std::optional<Session> session(const QString& authCode) const;
  const SeedUser* user(const QString& username) const;
  const SeedUser* userWithAccessToken(const QString& token) const;

 private:
  LoginResult openSession(const Session& session);
  void save() const;

  QString path_;
  std::vector<SeedUser> users_;
  mutable std::mutex mutex_;
  std::map<QString, Session> sessions_;  // by digest of the code
};

}  // namespace devserver
