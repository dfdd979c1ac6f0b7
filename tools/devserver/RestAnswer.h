#pragma once

#include "ServerErrors.h"
#include "XmlNode.h"

#include <QString>

#include <string>
#include <vector>

namespace devserver {

// The XML answer of a REST call: an "rsp" root with stat="ok" and result
// elements, or stat="fail" with one "err" element carrying code and msg.
class RestAnswer {
 public:
  static RestAnswer success();
  static RestAnswer failure(int code, const QString& message);
  static RestAnswer failure(ServerError error);

  RestAnswer& add(const QString& name, const QString& text);
  RestAnswer& add(XmlNode node);

  bool isFailure() const { return errorCode_ != 0; }
  int errorCode() const { return errorCode_; }

  // The clients overwrite bytes 34 to 36 of every answer, expecting the
  // declaration to name utf-16 there although the bytes are UTF-8.
  std::string toXml() const;

 private:
  RestAnswer() = default;

  int errorCode_ = 0;
  QString errorMessage_;
  std::vector<XmlNode> results_;
};

}  // namespace devserver
