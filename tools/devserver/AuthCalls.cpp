/*
 * Maps REST calls to the account book: each handler converts the parameters to QString, asks
 * accounts_ and wraps the outcome in an answer. Both login calls share loginAnswer, so their
 * replies have the same fields.
 */
#include "AuthCalls.h"

namespace devserver {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

RestAnswer loginAnswer(const LoginResult& result) {
  // A refusal carries only the error; the code and session fields are left out.
  if (result.error) return RestAnswer::failure(*result.error);
  return RestAnswer::success()
      .add("authCode", result.authCode)
      .add("username", result.session.username)
      .add("email", result.session.email)
      .add("userDisplayName", result.session.displayName);
}

}  // namespace

// The handlers capture this, so the object must outlive the table's use of them.
void AuthCalls::registerIn(CallTable& table) {
  table["Tavrin.Auth.Authenticate"] = [this](const RestCall& c) { return authenticate(c); };
  table["Tavrin.Auth.GetAuthCodeForOAuthToken"] = [this](const RestCall& c) {
    return authCodeForToken(c);
  };
  table["Tavrin.Auth.IsValidAuthCode"] = [this](const RestCall& c) { return isValidAuthCode(c); };
}

// A call without a password is a guest's: the name and e-mail the guest typed.
RestAnswer AuthCalls::authenticate(const RestCall& call) {
  if (!call.has("username")) return RestAnswer::failure(ServerError::missingParameter);
  const QString username = text(call.value("username"));
  if (!call.has("password")) {
    return loginAnswer(accounts_.loginAsGuest(username, text(call.value("email"))));
  }
  return loginAnswer(accounts_.login(username, text(call.value("password"))));
}

RestAnswer AuthCalls::authCodeForToken(const RestCall& call) {
  return loginAnswer(accounts_.loginWithAccessToken(text(call.value("oAuthToken"))));
}

RestAnswer AuthCalls::isValidAuthCode(const RestCall& call) {
  const bool valid = accounts_.session(text(call.value("authCode"))).has_value();
  // An unknown code is a normal result here: the call succeeds and says "false" as a string.
  return RestAnswer::success().add("isValidAuthCode", valid ? "true" : "false");
}

}  // namespace devserver
