#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QXmlStreamWriter;
class XmlElement;
using XmlElementPtr = std::shared_ptr<XmlElement>;

// A small element tree for the model's XML files: ordered attributes, child
// elements and the element's own text. Documents are read with a depth limit
// and written with an XML declaration naming UTF-8.
class XmlElement {
public:
    explicit XmlElement(QString name);
    static XmlElementPtr create(const QString& name);

    // The root element of a document; nothing (and the reason in error) when
    // the data is not well-formed XML.
    static XmlElementPtr parseDocument(const QByteArray& data, QString* error = nullptr);
    QByteArray toDocument() const;

    const QString& name() const { return name_; }

    bool hasAttribute(const QString& name) const;
    // The attribute's text; the empty string when there is none.
    QString valueForAttributeName(const QString& name) const;
    // The attribute's text; a null string when there is none.
    QString attribute(const QString& name) const;
    // Replaces the value of an existing attribute in place, or appends it.
    void setAttribute(const QString& name, const QString& value);
    const std::vector<std::pair<QString, QString>>& attributes() const { return attributes_; }

    const QString& text() const { return text_; }
    void setText(const QString& text);

    const std::vector<XmlElementPtr>& children() const { return children_; }
    void addChild(const XmlElementPtr& child);
    void removeChild(const XmlElementPtr& child);
    XmlElementPtr firstChildElement(const QString& name) const;
    std::vector<XmlElementPtr> childElements(const QString& name) const;
    // The text of the first child element of that name; the empty string when there is none.
    QString valueForElementName(const QString& name) const;
    // Appends a child element holding only text.
    void addTextChild(const QString& name, const QString& text);

    void write(QXmlStreamWriter& writer) const;

private:
    static void dropIndentation(XmlElement& element);

    QString name_;
    std::vector<std::pair<QString, QString>> attributes_;
    QString text_;
    std::vector<XmlElementPtr> children_;
};
