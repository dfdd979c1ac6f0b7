/*
 * Builds the answer of a REST call and turns it into XML text. A handler starts from success or
 * failure and adds result nodes, and toXml writes them in the order added.
 */
#include "RestAnswer.h"

#include <QXmlStreamWriter>

namespace devserver {

namespace {
// Counting from 0, bytes 34 to 36 are the 1, the 6 and the closing quote, so changing this text
// before that point would shift what the clients overwrite.
constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
}

RestAnswer RestAnswer::success() { return RestAnswer(); }

RestAnswer RestAnswer::failure(int code, const QString& message) {
  RestAnswer answer;
  // The code must not be 0, because isFailure would then report success.
  answer.errorCode_ = code;
  answer.errorMessage_ = message;
  return answer;
}

RestAnswer RestAnswer::failure(ServerError error) {
  return failure(ServerErrors::code(error), ServerErrors::message(error));
}

RestAnswer& RestAnswer::add(const QString& name, const QString& text) {
  return add(XmlNode(name, text));
}

RestAnswer& RestAnswer::add(XmlNode node) {
  results_.push_back(std::move(node));
  return *this;
}

std::string RestAnswer::toXml() const {
  QByteArray body;
  QXmlStreamWriter writer(&body);
  writer.writeStartElement("rsp");
  writer.writeAttribute("stat", isFailure() ? "fail" : "ok");
  if (isFailure()) {
    writer.writeEmptyElement("err");
    writer.writeAttribute("code", QString::number(errorCode_));
    writer.writeAttribute("msg", errorMessage_);
  }
  for (const XmlNode& node : results_) node.write(writer);
  writer.writeEndElement();
  return std::string(declaration) + body.toStdString();
}

}  // namespace devserver
