#pragma once

#include <QString>
#include <QVariantMap>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

// What the server does wrong with one call.
struct FaultPlan {
  std::optional<size_t> dropRequestAfter;  // close after this many request body bytes
  std::optional<size_t> dropAnswerAfter;   // close after this many answer bytes
  std::optional<int> errorCode;            // answer this error instead
  QString errorMessage;
  int stallSeconds = 0;                    // wait before answering
  std::optional<size_t> chunkLimit;        // store at most this much of a chunk
};

// Failures switched on from the command line or the control call, so that
// tests can watch clients recover. A rule applies to one method (or every
// method) and fires on every matching call, or only on the nth.
class FaultSwitches {
 public:
  enum class Kind { dropRequest, dropAnswer, error, stall, cutChunk };

  struct Rule {
    Kind kind = Kind::error;
    std::string method;  // empty: every method
    size_t bytes = 0;
    int code = 0;
    QString message;
    int seconds = 0;
    int nth = 0;         // 0: every matching call
    int seen = 0;
  };

  // From {"kind": ..., "method": ..., "bytes"/"code"/"message"/"seconds", "nth"}.
  static std::optional<Rule> ruleFrom(const QVariantMap& fields, QString& error);
  // From "kind,method=M,code=C,...", the command-line form.
  static std::optional<Rule> ruleFromFlag(const QString& flag, QString& error);

  void add(Rule rule);
  void clear();
  void setRefuseSignatures(bool refuse);
  bool refuseSignatures() const;

  // Counts the call against every matching rule and gathers what fires.
  FaultPlan planFor(const std::string& method);

 private:
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  bool refuseSignatures_ = false;
};

}  // namespace devserver
