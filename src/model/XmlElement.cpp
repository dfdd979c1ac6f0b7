/*
 * Turns XML bytes into a tree of shared elements and back. Parsing keeps a stack of the elements
 * still open: a start tag hangs a new element under the top one, text is added to the top one, and
 * an end tag tidies its text and pops it. Writing walks the tree recursively from the element it
 * is called on. Layout whitespace added on writing is dropped again on parsing, so the two
 * directions have to be changed together.
 */
#include "XmlElement.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Deeper documents are not ours; refusing them keeps hostile input from
// exhausting the stack when the tree is written or released.
constexpr std::size_t maximumDepth = 64;

XmlElementPtr startElement(const QXmlStreamReader& reader)
{
    XmlElementPtr element = XmlElement::create(reader.name().toString());
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        element->setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    return element;
}

// Characters that XML 1.0 cannot carry at all; written as they are they
// would leave a file that no reader accepts.
bool isAllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    // Going by code points rather than UTF-16 units keeps a surrogate pair together, so a
    // character above U+FFFF is tested once and survives.
    for (const char32_t c : text.toUcs4())
        safe += isAllowedInXml(c) ? QString::fromUcs4(&c, 1) : QString(QChar::ReplacementCharacter);
    return safe;
}

} // namespace

// The line breaks and indentation between child elements are layout, not text.
void XmlElement::dropIndentation(XmlElement& element)
{
    // Whitespace is dropped only where there are children. A leaf holding two spaces keeps them,
    // since there they are its value.
    if (!element.children_.empty() && element.text_.trimmed().isEmpty())
        element.text_.clear();
}

XmlElement::XmlElement(QString name)
    : name_(std::move(name))
{
}

XmlElementPtr XmlElement::create(const QString& name)
{
    return std::make_shared<XmlElement>(name);
}

XmlElementPtr XmlElement::parseDocument(const QByteArray& data, QString* error)
{
    QXmlStreamReader reader(data);
    XmlElementPtr root;
    std::vector<XmlElementPtr> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack size is the depth of the parent: with 64 elements open, a 65th level is
            // refused. The raised error also makes atEnd() true, which ends the loop, as the break
            // leaves only the switch.
            if (open.size() >= maximumDepth) {
                reader.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(maximumDepth));
                break;
            }
            XmlElementPtr element = startElement(reader);
            if (open.empty())
                root = element;
            else
                open.back()->addChild(element);
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Children are complete only at the end tag, so this is the first point where layout
            // can be told from text. The reader reports an end tag only for a matching start tag,
            // so the stack is not empty here.
            dropIndentation(*open.back());
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces, and pieces on either side of a child are joined:
            // x, a child, then y gives the text "xy".
            if (!open.empty())
                open.back()->text_ += reader.text();
            break;
        default:
            break;
        }
    }
    // An error after the root was opened discards the partial tree.
    if (reader.hasError() || !root) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("The document has no root element");
        return nullptr;
    }
    return root;
}

QByteArray XmlElement::toDocument() const
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    write(writer);
    writer.writeEndDocument();
    return data;
}

bool XmlElement::hasAttribute(const QString& name) const
{
    return std::any_of(attributes_.begin(), attributes_.end(),
                       [&](const auto& attribute) { return attribute.first == name; });
}

QString XmlElement::valueForAttributeName(const QString& name) const
{
    for (const auto& [attributeName, value] : attributes_) {
        if (attributeName == name)
            return value;
    }
    return QStringLiteral("");
}

QString XmlElement::attribute(const QString& name) const
{
    // Separates a missing attribute, which gives a null string, from one that is present.
    return hasAttribute(name) ? valueForAttributeName(name) : QString();
}

void XmlElement::setAttribute(const QString& name, const QString& value)
{
    // Updating in place keeps names unique and the order stable: setting b, a, then b again leaves
    // b before a.
    for (auto& attribute : attributes_) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes_.emplace_back(name, value);
}

void XmlElement::setText(const QString& text)
{
    text_ = text;
}

// The child is shared, not copied. An element must not end up beneath itself, because write()
// would then recurse without end.
void XmlElement::addChild(const XmlElementPtr& child)
{
    children_.push_back(child);
}

void XmlElement::removeChild(const XmlElementPtr& child)
{
    // Compares pointers, so an equal-looking but separate element stays, and a child that is not
    // in the list changes nothing.
    std::erase(children_, child);
}

XmlElementPtr XmlElement::firstChildElement(const QString& name) const
{
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [&](const XmlElementPtr& child) { return child->name() == name; });
    return found == children_.end() ? nullptr : *found;
}

std::vector<XmlElementPtr> XmlElement::childElements(const QString& name) const
{
    std::vector<XmlElementPtr> matching;
    std::copy_if(children_.begin(), children_.end(), std::back_inserter(matching),
                 [&](const XmlElementPtr& child) { return child->name() == name; });
    return matching;
}

QString XmlElement::valueForElementName(const QString& name) const
{
    const XmlElementPtr child = firstChildElement(name);
    return child ? child->text() : QStringLiteral("");
}

void XmlElement::addTextChild(const QString& name, const QString& text)
{
    XmlElementPtr child = create(name);
    child->setText(text);
    addChild(child);
}

void XmlElement::write(QXmlStreamWriter& writer) const
{
    // Attributes have to follow the start tag directly, before any text or child. Names go out
    // unchanged and must be valid XML names; values and text pass through xmlSafe().
    writer.writeStartElement(name_);
    for (const auto& [name, value] : attributes_)
        writer.writeAttribute(name, xmlSafe(value));
    if (!text_.isEmpty())
        writer.writeCharacters(xmlSafe(text_));
    for (const XmlElementPtr& child : children_)
        child->write(writer);
    writer.writeEndElement();
}
