#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <vector>

// Turns a server answer into nested dictionaries while its bytes arrive, in
// pieces split anywhere. Text becomes a string, an element with children a
// dictionary, an empty element a null value, attributes entries beside the
// element's own value, and a repeated name a list. Input beyond the caps
// makes the answer unreadable instead of growing without bound.
class QVXRESTResponseParser {
public:
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    QVXRESTResponseParser();

    void addData(QByteArrayView chunk);
    // Ends the input; true when a whole document was read.
    bool finish();

    bool failed() const { return m_failed; }
    qsizetype bytesReceived() const { return m_bytesReceived; }
    // The root element's name, whether it had attributes, and its children.
    const QString& rootName() const { return m_rootName; }
    bool rootHasAttributes() const { return m_rootHasAttributes; }
    const QVariantMap& results() const { return m_results; }

private:
    struct Frame {
        QString name;
        QXmlStreamAttributes attributes;
        QVariantMap children;
        bool hasElementChildren = false;
        QString text;
    };

    void feedReader(const QByteArray& bytes);
    void readAvailable();
    void startElement();
    void endElement();
    static QVariant valueOf(const Frame& frame);
    static void addChild(QVariantMap& children, const QString& name, const QVariant& value);

    QXmlStreamReader m_reader;
    QByteArray m_heldBack;  // the first bytes, until the encoding label can be repaired
    qsizetype m_bytesReceived = 0;
    std::vector<Frame> m_stack;
    QString m_rootName;
    bool m_rootHasAttributes = false;
    bool m_rootDone = false;
    bool m_failed = false;
    QVariantMap m_results;
};
