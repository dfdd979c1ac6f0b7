/*
 * Feeds arriving bytes to a stream reader and builds the results on a stack of open elements. The
 * first bytes are held back until the encoding label can be overwritten; later chunks go straight
 * through. A start tag pushes a frame, and its end tag pops it and stores its value in the parent.
 * Once m_failed is set it stays set and further input is ignored, and finish must be called to
 * learn whether the root was closed.
 */
#include "QVXRESTResponseParser.h"

namespace {

// The server's answers declare encoding="utf-16" (label starting at byte 30)
// but are UTF-8; overwriting bytes 34..36 turns the label into utf-8.
constexpr qsizetype kEncodingRepairEnd = 37;

// The head must hold at least 37 bytes. The label's end utf-16" becomes utf-8" plus a space, so
// the length stays the same and no later byte moves.
void repairEncodingLabel(QByteArray& head)
{
    head[34] = '8';
    head[35] = '"';
    head[36] = ' ';
}

}  // namespace

QVXRESTResponseParser::QVXRESTResponseParser() = default;

void QVXRESTResponseParser::addData(QByteArrayView chunk)
{
    if (m_failed || chunk.isEmpty())
        return;
    m_bytesReceived += chunk.size();
    // Exactly 16 MiB still passes; a chunk that crosses the cap is dropped whole.
    if (m_bytesReceived > kMaxAnswerBytes) {
        m_failed = true;
        return;
    }
    // A null m_heldBack also describes the very start, so the count of earlier bytes is needed as
    // well. With pieces of 36, the second has only 36 bytes before it and is joined to the first;
    // the third goes straight through.
    if (m_heldBack.isNull() && m_bytesReceived - chunk.size() >= kEncodingRepairEnd) {
        feedReader(chunk.toByteArray());
        return;
    }
    m_heldBack.append(chunk.data(), chunk.size());
    if (m_heldBack.size() < kEncodingRepairEnd)
        return;
    repairEncodingLabel(m_heldBack);
    QByteArray head;
    head.swap(m_heldBack);
    m_heldBack = QByteArray();  // null: nothing held back any more
    feedReader(head);
}

bool QVXRESTResponseParser::finish()
{
    // An answer shorter than 37 bytes is still held here and reaches the reader unchanged.
    if (!m_heldBack.isEmpty()) {
        QByteArray head;
        head.swap(m_heldBack);
        feedReader(head);
    }
    if (!m_failed && !m_rootDone)
        m_failed = true;
    return !m_failed;
}

void QVXRESTResponseParser::feedReader(const QByteArray& bytes)
{
    if (m_failed)
        return;
    m_reader.addData(bytes);
    readAvailable();
}

void QVXRESTResponseParser::readAvailable()
{
    while (!m_failed) {
        const auto token = m_reader.readNext();
        if (m_reader.hasError()) {
            // A premature end only means that more bytes are needed, and the reader resumes after
            // the next addData. If none come, finish fails because the root was never closed.
            if (m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                m_failed = true;
            return;
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            if (!m_stack.empty())
                m_stack.back().text += m_reader.text();
            break;
        case QXmlStreamReader::EndDocument:
            return;
        default:
            break;
        }
    }
}

void QVXRESTResponseParser::startElement()
{
    // With 64 elements open, the next start tag fails the answer.
    if (m_rootDone || static_cast<int>(m_stack.size()) >= kMaxDepth) {
        m_failed = true;
        return;
    }
    if (!m_stack.empty())
        m_stack.back().hasElementChildren = true;
    Frame frame;
    frame.name = m_reader.name().toString();
    frame.attributes = m_reader.attributes();
    m_stack.push_back(std::move(frame));
}

void QVXRESTResponseParser::endElement()
{
    // The reader reports an end tag only for an open element and the loop stops on failure, so the
    // stack is not empty here.
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    if (m_stack.empty()) {
        m_rootName = frame.name;
        m_rootHasAttributes = !frame.attributes.isEmpty();
        m_results = std::move(frame.children);
        m_rootDone = true;
        return;
    }
    addChild(m_stack.back().children, frame.name, valueOf(frame));
}

// For example, an endpoint element with text a and redirectTo="b" gives {endpoint: a, redirectTo:
// b}. Text between child elements, such as indentation, is dropped.
QVariant QVXRESTResponseParser::valueOf(const Frame& frame)
{
    QVariant value;
    if (frame.hasElementChildren)
        value = frame.children;
    else if (!frame.text.isEmpty())
        value = frame.text;
    if (frame.attributes.isEmpty())
        return value;
    QVariantMap withAttributes;
    if (!value.isNull())
        withAttributes.insert(frame.name, value);
    for (const auto& attribute : frame.attributes)
        withAttributes.insert(attribute.name().toString(), attribute.value().toString());
    return withAttributes;
}

void QVXRESTResponseParser::addChild(QVariantMap& children, const QString& name, const QVariant& value)
{
    auto existing = children.find(name);
    if (existing == children.end()) {
        children.insert(name, value);
        return;
    }
    // valueOf never returns a list, so a list here means that the name was already repeated. Empty
    // elements take a place in it as null values.
    if (existing->typeId() == QMetaType::QVariantList) {
        auto list = existing->toList();
        list.append(value);
        *existing = list;
        return;
    }
    *existing = QVariantList{*existing, value};
}
