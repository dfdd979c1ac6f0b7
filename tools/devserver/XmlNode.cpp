/*
 * Builds an element tree held by value and writes it depth first. The adding methods return the
 * node itself, so calls can be chained, and attributes and children come out in the order they
 * were added.
 */
#include "XmlNode.h"

#include <QXmlStreamWriter>

namespace devserver {

XmlNode::XmlNode(QString name, QString text)
    : name_(std::move(name)), text_(std::move(text)) {}

XmlNode& XmlNode::attribute(const QString& name, const QString& value) {
  attributes_.emplace_back(name, value);
  return *this;
}

XmlNode& XmlNode::child(XmlNode node) {
  children_.push_back(std::move(node));
  return *this;
}

XmlNode& XmlNode::child(const QString& name, const QString& text) {
  return child(XmlNode(name, text));
}

void XmlNode::write(QXmlStreamWriter& writer) const {
  writer.writeStartElement(name_);
  for (const auto& [name, value] : attributes_) writer.writeAttribute(name, value);
  // Children win over text: a node that has both writes only its children.
  if (children_.empty()) {
    if (!text_.isEmpty()) writer.writeCharacters(text_);
  } else {
    for (const XmlNode& node : children_) node.write(writer);
  }
  writer.writeEndElement();
}

}  // namespace devserver
