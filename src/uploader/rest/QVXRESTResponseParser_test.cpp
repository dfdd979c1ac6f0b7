/*
 * Checks the parser both directly and through QVXRESTResponse, which adds the rsp check and the
 * error lookup. Most inputs carry the server's mislabelled declaration, added by answer(). The
 * cases cover the shape of the results, independence from how the input is split, the
 * fixed-position overwrite, refused documents and the caps on depth and size.
 */
#include "QVXRESTErrorCodes.h"
#include "QVXRESTResponse.h"
#include "QVXRESTResponseParser.h"

#include <gtest/gtest.h>

namespace {

// How the server answers: a declaration whose label says utf-16 over UTF-8 bytes.
const QByteArray kDeclaration = R"(<?xml version="1.0" encoding="utf-16"?>)";

QByteArray answer(const QByteArray& body)
{
    return kDeclaration + "\n" + body;
}

// The piece size must be above zero or the loop would not advance. The last piece may be shorter,
// hence the min.
QVariantMap parseInPieces(const QByteArray& data, qsizetype pieceSize)
{
    QVXRESTResponseParser parser;
    for (qsizetype at = 0; at < data.size(); at += pieceSize)
        parser.addData(QByteArrayView(data).sliced(at, std::min(pieceSize, data.size() - at)));
    EXPECT_TRUE(parser.finish());
    return parser.results();
}

TEST(QVXRESTResponseParser, ElementsBecomeNestedDictionaries)
{
    const QVXRESTResponse response(answer(R"(<rsp stat="ok">
  <authCode>abc</authCode>
  <empty/>
  <profileList><profile>one</profile><profile>two</profile></profileList>
  <endpointList><endpoint redirectTo="b">a</endpoint></endpointList>
  <err code="12" msg="Bad things &amp; more"/>
</rsp>)"),
                                   QStringLiteral("host"));
    ASSERT_TRUE(response.results());
    EXPECT_EQ(response.valueForTag(QStringLiteral("authCode")).toString(), QStringLiteral("abc"));
    // An empty element and a missing one look the same through valueForTag; both give a null
    // value.
    EXPECT_TRUE(response.valueForTag(QStringLiteral("empty")).isNull());
    EXPECT_TRUE(response.valueForTag(QStringLiteral("missing")).isNull());

    const auto profiles = response.listForTag(QStringLiteral("profileList"));
    ASSERT_TRUE(profiles);
    EXPECT_EQ(*profiles, (QVariantList{QStringLiteral("one"), QStringLiteral("two")}));

    const auto endpoints = response.listForTag(QStringLiteral("endpointList"));
    ASSERT_TRUE(endpoints);
    // The only endpoint was stored as a bare dictionary, so this checks that listForTag wraps it.
    ASSERT_EQ(endpoints->size(), 1);
    const auto endpoint = endpoints->first().toMap();
    EXPECT_EQ(endpoint.value(QStringLiteral("endpoint")).toString(), QStringLiteral("a"));
    EXPECT_EQ(endpoint.value(QStringLiteral("redirectTo")).toString(), QStringLiteral("b"));

    // The code and message come from the attributes of err, with the entity already decoded by the
    // reader.
    EXPECT_EQ(response.errorCode(), 12);
    EXPECT_EQ(response.errorString(), QStringLiteral("Bad things & more"));
    const auto errorDictionary = response.errorDictionary();
    ASSERT_TRUE(errorDictionary);
    EXPECT_EQ(errorDictionary->value(QStringLiteral("code")).toInt(), 12);
}

TEST(QVXRESTResponseParser, InputSplitAnywhereGivesTheSameResults)
{
    // The repeated c has one child with an attribute and one empty, so a list of mixed values must
    // survive the splits too.
    const QByteArray data = answer(R"(<rsp stat="ok"><a>x</a><b><c k="v">t</c><c/></b><d/></rsp>)");
    const auto whole = parseInPieces(data, data.size());
    ASSERT_FALSE(whole.isEmpty());
    // Sizes 36, 37 and 38 lie around the 37 bytes that are held back; the small ones also split
    // tags and the label itself.
    for (qsizetype piece : {1, 2, 3, 7, 36, 37, 38})
        EXPECT_EQ(parseInPieces(data, piece), whole) << "pieces of " << piece;
}

TEST(QVXRESTResponseParser, BytesThirtyFourToThirtySixAreAlwaysOverwritten)
{
    // Without the server's declaration the overwrite lands in the content.
    const QVXRESTResponse response(QByteArray(R"(<rsp stat="ok"><value>0123456789abcdefg</value></rsp>)"),
                                   QStringLiteral("host"));
    // The root tag takes 15 bytes and the value tag 7, so the text starts at byte 22. Bytes 34 to
    // 36 are then its characters c, d and e, which become 8, a quote and a space.
    ASSERT_TRUE(response.results());
    EXPECT_EQ(response.valueForTag(QStringLiteral("value")).toString(), QStringLiteral("0123456789ab8\" fg"));
}

TEST(QVXRESTResponseParser, ShortAnswerIsParsedAsItCame)
{
    // These 26 bytes never fill the held-back head, so only finish passes them to the reader,
    // without the overwrite.
    const QByteArray shortAnswer = R"(<rsp a="1"><v>ok</v></rsp>)";
    ASSERT_LE(shortAnswer.size(), 36);
    const QVXRESTResponse response(shortAnswer, QStringLiteral("host"));
    EXPECT_EQ(response.errorCode(), 0);
    EXPECT_EQ(response.valueForTag(QStringLiteral("v")).toString(), QStringLiteral("ok"));
}

TEST(QVXRESTResponseParser, AnswersThatAreNoRspDocumentCarryTheClientCode)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    // The first two cases are well-formed XML and fail only on the root check. The binary case
    // gives its length because its leading zero byte would otherwise end the string at once.
    const Case cases[] = {
        {"rsp without attributes", answer("<rsp><a>1</a></rsp>")},
        {"other root", answer(R"(<html lang="en"><body>Bad Gateway</body></html>)")},
        {"truncated", answer(R"(<rsp stat="ok"><a>1</a>)")},
        {"not xml", "Internal Server Error, please try again later"},
        {"two roots", answer(R"(<rsp stat="ok"/><rsp stat="ok"/>)")},
        {"empty", QByteArray()},
        {"binary", QByteArray("\x00\xff\xfe<rsp stat='ok'/>\x01\x02", 22)},
    };
    for (const auto& testCase : cases) {
        const QVXRESTResponse response(testCase.data, QStringLiteral("host"));
        EXPECT_EQ(response.errorCode(), QVXRESTErrorCodes::NotAnRspDocument) << testCase.name;
        // Results must be absent, not just empty, so that callers can tell an unreadable answer
        // from an rsp without children.
        EXPECT_FALSE(response.results()) << testCase.name;
        EXPECT_FALSE(response.errorString().isEmpty()) << testCase.name;
    }
}

TEST(QVXRESTResponseParser, CapsDepthAndSize)
{
    QByteArray deep = answer(R"(<rsp stat="ok">)");
    // The rsp root takes one level, so the 64th nested a is the 65th open element and fails. The
    // failure shows before finish is called.
    for (int i = 0; i < QVXRESTResponseParser::kMaxDepth + 5; ++i)
        deep += "<a>";
    QVXRESTResponseParser deepParser;
    deepParser.addData(deep);
    EXPECT_TRUE(deepParser.failed());

    QVXRESTResponseParser bigParser;
    bigParser.addData(answer(R"(<rsp stat="ok"><v>)"));
    const QByteArray block(1024 * 1024, 'x');
    // The opening bytes count towards the cap as well, so the sixteenth block already exceeds it
    // and the last one is ignored.
    for (qsizetype sent = 0; sent <= QVXRESTResponseParser::kMaxAnswerBytes; sent += block.size())
        bigParser.addData(block);
    EXPECT_TRUE(bigParser.failed());
    EXPECT_FALSE(bigParser.finish());
}

}  // namespace
