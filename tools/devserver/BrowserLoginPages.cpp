/*
 * Serves the browser's side of a login and sends the outcome back to the waiting client. A GET of
 * /login shows the form and a POST checks it; both first go through admitted(), which either fills
 * in the port or has already written the error page, so the caller just returns. The form carries
 * the API key and port along as hidden fields, so the POST is checked afresh and nothing is
 * remembered between the two requests. Whatever the login gives, it leaves as a redirect whose
 * query holds the result.
 */
#include "BrowserLoginPages.h"

#include "UrlEncoding.h"

#include <httplib.h>

#include <QString>

#include <openssl/crypto.h>

namespace devserver {

namespace {

constexpr char htmlType[] = "text/html; charset=utf-8";

// Escapes <, >, & and the double quote, so the result fits element text as well as the
// double-quoted attributes of loginForm(). A single-quoted attribute would not be covered.
std::string escaped(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// The title is escaped here, but the body goes in as markup, so a caller must escape any outside
// text it puts there.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escaped(title) +
         "</title></head><body><h1>" + escaped(title) + "</h1>" + body + "</body></html>";
}

// Values are url-encoded but names are not, so names must stay plain literals. The pairs
// success=false and error="a b" give ?success=false&error=a%20b.
std::string callbackUrl(int port, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  char separator = '?';
  for (const auto& [name, value] : query) {
    url += separator + name + "=" + urlEncode(value);
    separator = '&';
  }
  return url;
}

std::string loginForm(const std::string& apiKey, int port) {
  return "<form method=\"post\" action=\"/login\">"
         "<input type=\"hidden\" name=\"apiKey\" value=\"" + escaped(apiKey) + "\">"
         "<input type=\"hidden\" name=\"port\" value=\"" + std::to_string(port) + "\">"
         "<p><label>User name <input name=\"username\" autofocus></label></p>"
         "<p><label>Password <input name=\"password\" type=\"password\"></label></p>"
         "<p><button type=\"submit\">Log in</button> "
         "<button type=\"submit\" name=\"cancel\" value=\"1\">Cancel</button></p></form>";
}

}  // namespace

void BrowserLoginPages::registerIn(httplib::Server& server) {
  // The handlers capture this, so the object must live as long as the server can still call them.
  server.Get("/login", [this](const httplib::Request& q, httplib::Response& r) { showForm(q, r); });
  server.Post("/login", [this](const httplib::Request& q, httplib::Response& r) { submitForm(q, r); });
  server.Get("/landing", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(page("You are logged in", "<p>You can return to the recorder.</p>"), htmlType);
  });
}

// Only callers that know the client API key get the form, and the result
// only ever goes back to a port on this computer's loopback address.
bool BrowserLoginPages::admitted(const httplib::Request& request, httplib::Response& response,
                                 int& port) const {
  const std::string key = request.get_param_value("apiKey");
  // The size test must come first, because CRYPTO_memcmp reads key.size() bytes from both buffers.
  // Its running time does not depend on where the keys differ.
  if (key.size() != apiKey_.size() || CRYPTO_memcmp(key.data(), apiKey_.data(), key.size()) != 0) {
    response.status = 403;
    response.set_content(page("Unknown application", "<p>The API key is not valid.</p>"), htmlType);
    return false;
  }
  const QString portText = QString::fromStdString(request.get_param_value("port"));
  bool ok = false;
  // A missing port arrives as empty text, for which toInt() clears ok; 70000 parses but fails the
  // range test.
  port = portText.toInt(&ok);
  if (!ok || port < 1 || port > 65535) {
    response.status = 400;
    response.set_content(page("Bad request", "<p>The port is missing or not valid.</p>"), htmlType);
    return false;
  }
  return true;
}

void BrowserLoginPages::showForm(const httplib::Request& request, httplib::Response& response) const {
  int port = 0;
  if (!admitted(request, response, port)) return;
  if (request.get_param_value("logout") == "true") {
    response.set_content(page("You are logged out", "<p>You can close this window.</p>"), htmlType);
    return;
  }
  response.set_content(page("Log in to Tavrin", loginForm(apiKey_, port)), htmlType);
}

void BrowserLoginPages::submitForm(const httplib::Request& request, httplib::Response& response) {
  int port = 0;
  if (!admitted(request, response, port)) return;
  // Both buttons submit the same form, and a browser sends only the name of the one pressed, so
  // the presence of "cancel" is enough. It is tested first, so that a cancelled form never reaches
  // accounts_.login().
  if (request.has_param("cancel")) {
    response.set_redirect(callbackUrl(port, {{"success", "false"}, {"error", "The login was cancelled."}}));
    return;
  }
  const LoginResult login = accounts_.login(QString::fromStdString(request.get_param_value("username")),
                                            QString::fromStdString(request.get_param_value("password")));
  if (login.error) {
    response.set_redirect(callbackUrl(
        port, {{"success", "false"}, {"error", ServerErrors::message(*login.error).toStdString()}}));
    return;
  }
  response.set_redirect(callbackUrl(port, {{"success", "true"},
                                           {"username", login.session.username.toStdString()},
                                           {"email", login.session.email.toStdString()},
                                           {"displayname", login.session.displayName.toStdString()},
                                           {"authcode", login.authCode.toStdString()}}));
}

}  // namespace devserver
