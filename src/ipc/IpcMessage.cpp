/*
 * Translates between messages in memory and length-prefixed frames. Outgoing values have their
 * nils replaced by markers, are encoded and then get the prefix; a receiver first checks the
 * prefix, reads that many bytes, and passes them on to be decoded, checked for shape and stripped
 * of markers. The two marker functions must stay exact opposites, or nils would change on the way.
 */
#include "IpcMessage.h"

#include "PropertyList.h"

#include <QVariantMap>
#include <QtEndian>

namespace {
const QString nilMarkerKey = QStringLiteral("$nil");
const QString operationKey = QStringLiteral("op");
const QString argumentsKey = QStringLiteral("args");
const QString replyKey = QStringLiteral("reply");

// The marker's value is not looked at, only its key. A real dictionary with this single key would
// be read as nil, so arguments must not use that shape.
bool isNilMarker(const QVariantMap& map)
{
    return map.size() == 1 && map.contains(nilMarkerKey);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

// Private, so messages come from call() or reply(), which keep the operation name empty for
// replies.
IpcMessage::IpcMessage(bool isReply, QString operation, QVariantList values)
    : m_isReply(isReply), m_operation(std::move(operation)), m_values(std::move(values))
{
}

IpcMessage IpcMessage::call(const QString& operation, const QVariantList& arguments)
{
    return IpcMessage(false, operation, arguments);
}

IpcMessage IpcMessage::reply(const QVariantList& values)
{
    return IpcMessage(true, QString(), values);
}

// Works through nested lists and dictionaries: a list of nil and 5 becomes [{"$nil": true}, 5].
// The copy is built anew and the input stays unchanged.
QVariant IpcMessage::withNilMarkers(const QVariant& value)
{
    if (!value.isValid())
        return QVariantMap{{nilMarkerKey, true}};
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(withNilMarkers(element));
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), withNilMarkers(it.value()));
        return map;
    }
    // Other types pass through as they are; only QVariantList and QVariantMap are searched for
    // nils.
    return value;
}

QVariant IpcMessage::withoutNilMarkers(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(withoutNilMarkers(element));
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap source = value.toMap();
        // Tested before descending, otherwise the marker would come back as an ordinary dictionary
        // holding true.
        if (isNilMarker(source))
            return QVariant();
        QVariantMap map;
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), withoutNilMarkers(it.value()));
        return map;
    }
    return value;
}

std::optional<QByteArray> IpcMessage::toFrame() const
{
    QVariantMap root;
    if (m_isReply) {
        root.insert(replyKey, withNilMarkers(m_values));
    } else {
        root.insert(operationKey, m_operation);
        root.insert(argumentsKey, withNilMarkers(m_values));
    }
    const std::optional<QByteArray> payload = PropertyList::toBinary(root);
    // Also nothing when the values hold a type the property list cannot encode. The limit applies
    // to the payload alone, without the four prefix bytes, and matches what payloadLength()
    // accepts.
    if (!payload || payload->size() > qsizetype(maximumPayloadLength))
        return std::nullopt;
    // Left uninitialised because the next line writes all four bytes; a payload of 300 bytes gives
    // 00 00 01 2C.
    QByteArray frame(lengthPrefixSize, Qt::Uninitialized);
    qToBigEndian<std::uint32_t>(std::uint32_t(payload->size()), frame.data());
    return frame + *payload;
}

// Lets the receiver judge the size before it reserves memory for the payload. Zero is refused,
// since an empty payload cannot hold a message; exactly 16 MiB is still accepted.
std::optional<std::uint32_t> IpcMessage::payloadLength(const char prefix[lengthPrefixSize])
{
    const auto length = qFromBigEndian<std::uint32_t>(prefix);
    if (length == 0 || length > maximumPayloadLength)
        return std::nullopt;
    return length;
}

std::optional<IpcMessage> IpcMessage::fromPayload(const QByteArray& payload, QString* error)
{
    // Errors of the decoder are reported by the decoder itself; the texts set below cover
    // well-formed property lists of the wrong shape.
    const std::optional<QVariant> root = PropertyList::fromBinary(payload, error);
    if (!root)
        return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("message is not a dictionary"));
        return std::nullopt;
    }
    const QVariantMap map = root->toMap();
    // The reply key decides the kind, so a dictionary that also has an operation name is still
    // read as a reply.
    if (map.contains(replyKey)) {
        const QVariant values = map.value(replyKey);
        if (values.typeId() != QMetaType::QVariantList) {
            setError(error, QStringLiteral("reply is not an array"));
            return std::nullopt;
        }
        return reply(withoutNilMarkers(values).toList());
    }
    const QVariant operation = map.value(operationKey);
    // A call may leave out its arguments, which then count as an empty list; arguments of another
    // type are refused.
    const QVariant arguments = map.value(argumentsKey, QVariantList());
    if (operation.typeId() != QMetaType::QString || arguments.typeId() != QMetaType::QVariantList) {
        setError(error, QStringLiteral("call without an operation name or an argument array"));
        return std::nullopt;
    }
    // Markers are removed only after the type check, so the outer value is known to be a list and
    // toList() keeps its elements.
    return call(operation.toString(), withoutNilMarkers(arguments).toList());
}
