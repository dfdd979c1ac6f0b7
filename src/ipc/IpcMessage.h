#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <optional>

// One message of the channel: a call {"op": name, "args": [...]} or a reply
// {"reply": [...]}, carried as a 4-byte big-endian length and a binary
// property list. Property lists have no null, so a missing value (an invalid
// QVariant, anywhere in the arguments) travels as a one-key marker dictionary
// and comes back as an invalid QVariant.
class IpcMessage
{
public:
    static constexpr std::uint32_t maximumPayloadLength = 16 * 1024 * 1024;
    static constexpr int lengthPrefixSize = 4;

    static IpcMessage call(const QString& operation, const QVariantList& arguments);
    static IpcMessage reply(const QVariantList& values);

    // Nothing when the payload is not a property list of either shape.
    static std::optional<IpcMessage> fromPayload(const QByteArray& payload, QString* error = nullptr);
    // The length prefix followed by the payload; nothing when the message is too large.
    std::optional<QByteArray> toFrame() const;

    static std::optional<std::uint32_t> payloadLength(const char prefix[lengthPrefixSize]);

    bool isReply() const { return m_isReply; }
    const QString& operation() const { return m_operation; }
    const QVariantList& values() const { return m_values; }

private:
    IpcMessage(bool isReply, QString operation, QVariantList values);

    static QVariant withNilMarkers(const QVariant& value);
    static QVariant withoutNilMarkers(const QVariant& value);

    bool m_isReply;
    QString m_operation;
    QVariantList m_values;
};
