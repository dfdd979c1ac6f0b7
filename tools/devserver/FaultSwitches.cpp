/*
 * Turns fault descriptions into rules and works out which faults apply to a call. The command-line
 * form is split into fields and then checked by the same code as the map form. planFor must run
 * once per call, because it also advances the counters of the rules. One mutex guards the rule
 * list, those counters and the signature switch.
 */
#include "FaultSwitches.h"

#include <limits>
#include <map>

namespace devserver {

namespace {

std::optional<FaultSwitches::Kind> kindNamed(const QString& name) {
  static const std::map<QString, FaultSwitches::Kind> kinds = {
      {"drop-request", FaultSwitches::Kind::dropRequest},
      {"drop-answer", FaultSwitches::Kind::dropAnswer},
      {"error", FaultSwitches::Kind::error},
      {"stall", FaultSwitches::Kind::stall},
      {"cut-chunk", FaultSwitches::Kind::cutChunk}};
  const auto it = kinds.find(name);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// The upper bound is that of int because ruleFrom narrows code, seconds and nth to int. Text such
// as 12 converts, while abc or -1 is refused.
bool nonNegative(const QVariant& value, qlonglong& out) {
  bool ok = false;
  out = value.toLongLong(&ok);
  return ok && out >= 0 && out <= std::numeric_limits<int>::max();
}

}  // namespace

std::optional<FaultSwitches::Rule> FaultSwitches::ruleFrom(const QVariantMap& fields,
                                                          QString& error) {
  const auto kind = kindNamed(fields.value("kind").toString());
  if (!kind) {
    error = "unknown fault kind '" + fields.value("kind").toString() + "'";
    return std::nullopt;
  }
  Rule rule;
  rule.kind = *kind;
  rule.method = fields.value("method").toString().toStdString();
  if (rule.method == "*") rule.method.clear();
  rule.message = fields.value("message", "Failure switched on at the development server").toString();
  qlonglong bytes = 0, code = 0, seconds = 0, nth = 0;
  const std::pair<const char*, qlonglong*> numbers[] = {
      {"bytes", &bytes}, {"code", &code}, {"seconds", &seconds}, {"nth", &nth}};
  for (const auto& [name, target] : numbers) {
    // A field left out keeps its 0, which for nth means every matching call.
    if (fields.contains(name) && !nonNegative(fields.value(name), *target)) {
      error = QString("fault field '%1' must be a whole number from 0 to 2147483647").arg(name);
      return std::nullopt;
    }
  }
  rule.bytes = size_t(bytes);
  rule.code = int(code);
  rule.seconds = int(seconds);
  rule.nth = int(nth);
  if (rule.kind == Kind::error && rule.code == 0) {
    error = "an error fault needs a code";
    return std::nullopt;
  }
  return rule;
}

std::optional<FaultSwitches::Rule> FaultSwitches::ruleFromFlag(const QString& flag,
                                                              QString& error) {
  const QStringList pieces = flag.split(',');
  QVariantMap fields{{"kind", pieces.value(0)}};
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const qsizetype equals = pieces[i].indexOf('=');
    // This refuses code, where no equals sign is found (-1), and =5, where the name is empty (0).
    // Only the first equals sign splits, so a message may contain more of them, but no comma.
    if (equals <= 0) {
      error = "fault setting '" + pieces[i] + "' is not name=value";
      return std::nullopt;
    }
    fields[pieces[i].left(equals)] = pieces[i].mid(equals + 1);
  }
  return ruleFrom(fields, error);
}

void FaultSwitches::add(Rule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultSwitches::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  refuseSignatures_ = false;
}

void FaultSwitches::setRefuseSignatures(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseSignatures_ = refuse;
}

bool FaultSwitches::refuseSignatures() const {
  std::lock_guard lock(mutex_);
  return refuseSignatures_;
}

FaultPlan FaultSwitches::planFor(const std::string& method) {
  std::lock_guard lock(mutex_);
  FaultPlan plan;
  for (Rule& rule : rules_) {
    if (!rule.method.empty() && rule.method != method) continue;
    // Each rule counts its own matches, before the nth test: with nth 3 the first two calls only
    // raise seen to 1 and 2, the third fires, and later ones pass by.
    ++rule.seen;
    if (rule.nth != 0 && rule.seen != rule.nth) continue;
    switch (rule.kind) {
      // A byte count of 0 still sets the optional, so it differs from an absent fault. When
      // several rules of one kind fire, the last added wins, except for stalls, where the longest
      // wait counts.
      case Kind::dropRequest: plan.dropRequestAfter = rule.bytes; break;
      case Kind::dropAnswer: plan.dropAnswerAfter = rule.bytes; break;
      case Kind::error:
        plan.errorCode = rule.code;
        plan.errorMessage = rule.message;
        break;
      case Kind::stall: plan.stallSeconds = std::max(plan.stallSeconds, rule.seconds); break;
      case Kind::cutChunk: plan.chunkLimit = rule.bytes; break;
    }
  }
  return plan;
}

}  // namespace devserver
