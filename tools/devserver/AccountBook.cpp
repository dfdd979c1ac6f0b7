/*
 * Turns credentials, a guest's name or an access token into a session with a fresh code, and later
 * finds the session again by that code. The three logins end in openSession, which stores the
 * session under the code's digest and rewrites the session file; the constructor reads that file
 * back. The mutex guards the session map, while the user list is only read after construction and
 * needs no lock.
 */
#include "AccountBook.h"

#include "JsonFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QUuid>

#include <openssl/crypto.h>

namespace devserver {

namespace {

// CRYPTO_memcmp takes the same time wherever the bytes differ. The sizes are compared first
// because it reads the same number of bytes from both sides.
bool sameSecret(const QString& a, const QString& b) {
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  return left.size() == right.size() &&
         CRYPTO_memcmp(left.constData(), right.constData(), left.size()) == 0;
}

// Codes are kept only as digests, so the state folder gives none away.
QString digestOf(const QString& authCode) {
  return QCryptographicHash::hash(authCode.toUtf8(), QCryptographicHash::Sha256).toHex();
}

LoginResult refused(ServerError error) {
  LoginResult result;
  result.error = error;
  return result;
}

}  // namespace

AccountBook::AccountBook(QString stateDir, std::vector<SeedUser> users)
    : path_(QDir(stateDir).filePath("sessions.json")), users_(std::move(users)) {
  const QJsonObject stored = JsonFile::read(path_);
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    // The stored keys are already digests, so they go into the map without being hashed again.
    sessions_[it.key()] = {entry["username"].toString(), entry["email"].toString(),
                           entry["displayName"].toString()};
  }
}

// The pointer refers into users_ and is valid only as long as this object.
const SeedUser* AccountBook::user(const QString& username) const {
  for (const SeedUser& user : users_) {
    if (user.username.compare(username, Qt::CaseInsensitive) == 0) return &user;
  }
  return nullptr;
}

LoginResult AccountBook::login(const QString& username, const QString& password) {
  const SeedUser* found = user(username);
  // An unknown name and a wrong password get the same error, so the answer does not tell which
  // names exist. A lock or a missing right is reported only after the password has matched.
  if (found == nullptr || !sameSecret(found->password, password)) {
    return refused(ServerError::invalidCredentials);
  }
  if (found->locked) return refused(ServerError::accountLocked);
  if (!found->mayRecord) return refused(ServerError::accessLevelTooLow);
  return openSession({found->username, found->email, found->displayName});
}

LoginResult AccountBook::loginAsGuest(const QString& name, const QString& email) {
  if (name.trimmed().isEmpty()) return refused(ServerError::missingParameter);
  // The empty username marks the session as a guest's. The name is trimmed only for the test and
  // is stored as typed.
  return openSession({QString(), email, name});
}

const SeedUser* AccountBook::userWithAccessToken(const QString& token) const {
  // Without this, an empty token in the seed would match a call that brings none.
  if (token.isEmpty()) return nullptr;
  for (const SeedUser& user : users_) {
    for (const QString& known : user.accessTokens) {
      if (sameSecret(known, token)) return &user;
    }
  }
  return nullptr;
}

LoginResult AccountBook::loginWithAccessToken(const QString& token) {
  const SeedUser* found = userWithAccessToken(token);
  if (found == nullptr) return refused(ServerError::invalidAccessToken);
  return openSession({found->username, found->email, found->displayName});
}

std::optional<Session> AccountBook::session(const QString& authCode) const {
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(digestOf(authCode));
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

LoginResult AccountBook::openSession(const Session& session) {
  LoginResult result;
  // The plain code leaves only in this result; the map and the file hold its digest, so it cannot
  // be recovered later.
  result.authCode = QUuid::createUuid().toString(QUuid::Id128);
  result.session = session;
  // The lock is held across save(), which walks the map and takes no lock itself; std::mutex must
  // not be locked twice by one thread.
  std::lock_guard lock(mutex_);
  sessions_[digestOf(result.authCode)] = session;
  save();
  return result;
}

void AccountBook::save() const {
  QJsonObject stored;
  for (const auto& [digest, session] : sessions_) {
    stored[digest] = QJsonObject{{"username", session.username},
                               {"email", session.email},
                               {"displayName", session.displayName}};
  }
  JsonFile::write(path_, stored);
}

}  // namespace devserver
