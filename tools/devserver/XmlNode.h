#pragma once

#include <QString>

#include <utility>
#include <vector>

class QXmlStreamWriter;

namespace devserver {

// One element of an answer: text or children, plus attributes.
class XmlNode {
 public:
  explicit XmlNode(QString name, QString text = {});

  XmlNode& attribute(const QString& name, const QString& value);
  XmlNode& child(XmlNode node);
  XmlNode& child(const QString& name, const QString& text);

  void write(QXmlStreamWriter& writer) const;

 private:
  QString name_;
  QString text_;
  std::vector<std::pair<QString, QString>> attributes_;
  std::vector<XmlNode> children_;
};

}  // namespace devserver
