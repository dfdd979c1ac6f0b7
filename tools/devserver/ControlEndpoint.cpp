/*
 * Takes a JSON command over HTTP and changes the fault rules and server settings with it. handle()
 * turns down foreign callers and bodies that are not JSON objects, then hands the object to
 * apply(), whose error text decides between status 200 and 400.
 */
#include "ControlEndpoint.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace devserver {

namespace {

bool fromLoopback(const std::string& address) {
  // The last form is an IPv4 loopback address as an IPv6 socket reports it.
  return address == "::1" || address.rfind("127.", 0) == 0 || address.rfind("::ffff:127.", 0) == 0;
}

void answer(httplib::Response& response, int status, const QString& error) {
  response.status = status;
  const QJsonObject body = error.isEmpty() ? QJsonObject{{"ok", true}} : QJsonObject{{"error", error}};
  response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                       "application/json");
}

}  // namespace

void ControlEndpoint::registerIn(httplib::Server& server) {
  server.Post(path, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); });
}

void ControlEndpoint::handle(const httplib::Request& request, httplib::Response& response) {
  if (!fromLoopback(request.remote_addr)) return answer(response, 403, "control is only open on loopback");
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &parseError);
  if (!document.isObject()) return answer(response, 400, "the body is not a JSON object");
  const QString error = apply(document.object());
  answer(response, error.isEmpty() ? 200 : 400, error);
}

QString ControlEndpoint::apply(const QJsonObject& command) {
  // The rules are gathered here first and reach faults_ only after the last check, so a bad second
  // rule does not leave the first one active.
  std::vector<FaultSwitches::Rule> rules;
  for (const QJsonValue& value : command["faults"].toArray()) {
    QString error;
    const auto rule = FaultSwitches::ruleFrom(value.toObject().toVariantMap(), error);
    if (!rule) return error;
    rules.push_back(*rule);
  }
  const QString loginType = command["loginType"].toString();
  // An absent key reads as empty text, so contains() is needed to tell "not given" from a wrong
  // value.
  if (command.contains("loginType") && loginType != "browser" && loginType != "password") {
    return "loginType must be \"browser\" or \"password\"";
  }
  const QJsonObject action = command["uploaderAction"].toObject();
  if (command.contains("uploaderAction") &&
      (action["presentationId"].toString().isEmpty() || action["action"].toString().isEmpty())) {
    return "uploaderAction needs presentationId (or \"*\") and action";
  }
  // From here on nothing returns an error. Clearing comes before adding, so one command can
  // replace the old rules with its own.
  if (command["clearFaults"].toBool()) faults_.clear();
  if (command["clearUploaderActions"].toBool()) settings_.clearUploaderActions();
  for (FaultSwitches::Rule& rule : rules) faults_.add(std::move(rule));
  // Only keys that are present change anything: "refuseSignatures": false switches the refusal
  // off, while leaving the key out keeps the present state.
  if (command.contains("refuseSignatures")) faults_.setRefuseSignatures(command["refuseSignatures"].toBool());
  if (command.contains("loginType")) settings_.setLoginType(loginType);
  if (command.contains("clientVersion")) settings_.setClientVersion(command["clientVersion"].toString());
  if (command.contains("endpoints")) settings_.setEndpoints(command["endpoints"].toArray());
  if (!action.isEmpty()) settings_.setUploaderAction(action["presentationId"].toString(), action["action"].toString());
  return {};
}

}  // namespace devserver
