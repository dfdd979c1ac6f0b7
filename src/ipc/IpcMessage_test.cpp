/*
 * Checks the wire form of messages by encoding them with toFrame and decoding them with
 * fromPayload, without a socket. Well-formed calls and replies must survive the round trip,
 * missing values included, while malformed payloads and lengths out of range must be refused. The
 * decoder takes a payload without its length prefix, so the helpers cut that prefix off or build
 * payloads directly from property lists. Error values are tested on top of the same round trip.
 */
#include "IpcErrorValue.h"
#include "IpcMessage.h"

#include "PropertyList.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {
QByteArray payloadOf(const QByteArray& frame)
{
    return frame.mid(IpcMessage::lengthPrefixSize);
}

QByteArray binary(const QVariant& value)
{
    return PropertyList::toBinary(value).value();
}
} // namespace

TEST(IpcMessage, CallRoundTripKeepsNestedValuesAndMissingOnes)
{
    // Missing values stand at the top level, in a list and in a map, since each place could lose
    // them separately.
    const QVariantList arguments{QStringLiteral("name"),
                                 qint64(42),
                                 true,
                                 QVariant(),
                                 QVariantList{QVariant(), QStringLiteral("x")},
                                 QVariantMap{{QStringLiteral("inner"), QVariant()}, {QStringLiteral("n"), 1.5}}};
    const QByteArray frame = IpcMessage::call(QStringLiteral("op"), arguments).toFrame().value();
    // The prefix counts the payload alone: a frame with 50 bytes after the prefix must carry 50,
    // in big-endian order.
    EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - IpcMessage::lengthPrefixSize));

    const std::optional<IpcMessage> decoded = IpcMessage::fromPayload(payloadOf(frame));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->isReply());
    EXPECT_EQ(decoded->operation(), QStringLiteral("op"));
    ASSERT_EQ(decoded->values().size(), arguments.size());
    EXPECT_FALSE(decoded->values()[3].isValid());
    EXPECT_FALSE(decoded->values()[4].toList()[0].isValid());
    EXPECT_EQ(decoded->values()[4].toList()[1], QStringLiteral("x"));
    EXPECT_FALSE(decoded->values()[5].toMap().value(QStringLiteral("inner")).isValid());
    // QVariantMap::value gives an invalid variant for an absent key too, so only contains proves
    // that the key itself came through.
    EXPECT_TRUE(decoded->values()[5].toMap().contains(QStringLiteral("inner")));
    EXPECT_EQ(decoded->values()[1].toLongLong(), 42);
}

TEST(IpcMessage, ReplyRoundTrip)
{
    const QByteArray frame = IpcMessage::reply({QVariant(), false}).toFrame().value();
    const std::optional<IpcMessage> decoded = IpcMessage::fromPayload(payloadOf(frame));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isReply());
    ASSERT_EQ(decoded->values().size(), 2);
    // A missing value and false must stay distinct, although both would read as false through
    // toBool.
    EXPECT_FALSE(decoded->values()[0].isValid());
    EXPECT_EQ(decoded->values()[1], false);
}

TEST(IpcMessage, MalformedPayloadsAreRefused)
{
    // The later cases are valid property lists with a wrong type or a missing key, so they get
    // past the parser and test the checks on the content.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not a property list", QByteArray("garbage bytes")},
        {"empty", QByteArray()},
        {"truncated", binary(QVariantMap{{QStringLiteral("op"), QStringLiteral("x")}}).chopped(3)},
        {"root is an array", binary(QVariantList{QStringLiteral("op")})},
        {"operation is a number", binary(QVariantMap{{QStringLiteral("op"), 3}, {QStringLiteral("args"), QVariantList()}})},
        {"arguments are a string",
         binary(QVariantMap{{QStringLiteral("op"), QStringLiteral("x")}, {QStringLiteral("args"), QStringLiteral("y")}})},
        {"no operation", binary(QVariantMap{{QStringLiteral("args"), QVariantList()}})},
        {"reply is a dictionary", binary(QVariantMap{{QStringLiteral("reply"), QVariantMap()}})},
    };
    for (const auto& [name, payload] : cases) {
        QString error;
        EXPECT_FALSE(IpcMessage::fromPayload(payload, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

TEST(IpcMessage, LengthPrefixOutOfBoundsIsRefused)
{
    // Both bounds are inclusive: 1 and the maximum pass, while 0 and the maximum plus one do not.
    const std::vector<std::pair<quint32, bool>> cases = {
        {0, false}, {1, true}, {IpcMessage::maximumPayloadLength, true},
        {IpcMessage::maximumPayloadLength + 1, false}, {0xFFFFFFFFu, false}};
    for (const auto& [length, accepted] : cases) {
        char prefix[IpcMessage::lengthPrefixSize];
        qToBigEndian<quint32>(length, prefix);
        EXPECT_EQ(IpcMessage::payloadLength(prefix).has_value(), accepted) << length;
    }
}

TEST(IpcMessage, OversizedMessageIsNotFramed)
{
    // These bytes alone fill the maximum, so the operation name and the encoding around them push
    // the payload over it.
    const QByteArray huge(IpcMessage::maximumPayloadLength, 'x');
    EXPECT_FALSE(IpcMessage::call(QStringLiteral("op"), {huge}).toFrame());
}

TEST(IpcErrorValue, ErrorCrossesAsDictionaryAndNilStaysNil)
{
    const TavrinError error(QStringLiteral("domain"), 3, {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("d")}});
    const QByteArray frame = IpcMessage::reply({IpcErrorValue::fromError(error), IpcErrorValue::fromError(std::nullopt)})
                                 .toFrame()
                                 .value();
    const IpcMessage decoded = IpcMessage::fromPayload(payloadOf(frame)).value();
    EXPECT_EQ(IpcErrorValue::toError(decoded.values()[0]), error);
    EXPECT_FALSE(IpcErrorValue::toError(decoded.values()[1]));
    // A domain of the wrong type must give nothing instead of a half-filled error.
    EXPECT_FALSE(IpcErrorValue::toError(QVariantMap{{QStringLiteral("domain"), 5}}));
}
