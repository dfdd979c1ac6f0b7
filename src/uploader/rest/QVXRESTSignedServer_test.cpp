/*
 * Pins down the exact bytes that calls are made of: percent-encoding, query strings, multipart
 * bodies and the signature. The expected texts are written out in full, because a change of a
 * single escape, line ending or sort position gives a different request or digest.
 */
#include "QVXRESTMultipartBody.h"
#include "QVXRESTServer.h"
#include "QVXRESTSignedServer.h"
#include "QVXRESTString.h"

#include <gtest/gtest.h>

namespace {

TEST(QVXRESTString, EncodesEverythingButLettersDigitsHyphenFullStopAndLowLine)
{
    EXPECT_EQ(stringByQVXUrlEncoding(QStringLiteral("aZ09-._")), QStringLiteral("aZ09-._"));
    // The tilde is escaped too, although Qt's own encoder leaves it alone by default.
    EXPECT_EQ(stringByQVXUrlEncoding(QStringLiteral("x y~!*'()/?&=+\n\r")),
              QStringLiteral("x%20y%7E%21%2A%27%28%29%2F%3F%26%3D%2B%0A%0D"));
    // The first character takes two UTF-8 bytes and the second four, so six escapes come out.
    EXPECT_EQ(stringByQVXUrlEncoding(QStringLiteral("é😀")), QStringLiteral("%C3%A9%F0%9F%98%80"));
}

TEST(QVXRESTServer, UrlParametersAlwaysStartWithAQuestionMark)
{
    EXPECT_EQ(QVXRESTServer::generateURLParameters({}), QStringLiteral("?"));
    // The bearerToken entry is left out of the query, which leaves the same bare question mark as
    // an empty map.
    EXPECT_EQ(QVXRESTServer::generateURLParameters({{QStringLiteral("bearerToken"), QStringLiteral("t")}}),
              QStringLiteral("?"));
    EXPECT_EQ(QVXRESTServer::generateURLParameters(
                  {{QStringLiteral("a"), QStringLiteral("x y")}, {QStringLiteral("b"), QStringLiteral("1")}}),
              QStringLiteral("?a=x%20y&b=1"));
}

TEST(QVXRESTMultipartBody, ValueAndDataPartsUseTheServersLayout)
{
    const QByteArray boundary = "ZQENTERPRISE_MIME_200612081242";
    EXPECT_EQ(QVXRESTMultipartBody::build({{QStringLiteral("a"), QStringLiteral("b")}}, {}),
              "--" + boundary + "\nContent-Disposition: form-data; name=\"a\"\n\nb\n--" + boundary + "--\n");

    // The length is passed because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray bytes("\x00\r\n\xff", 4);
    // A data part ends with CR LF before the closing boundary, whereas a value part ends with a
    // bare LF.
    EXPECT_EQ(QVXRESTMultipartBody::build({}, {{QStringLiteral("fileData"), bytes}}),
              "--" + boundary +
                  "\nContent-Disposition: form-data; name=\"fileData\"; filename=\"fileData\"\n"
                  "Content-Type: application/octet-stream\n\n" +
                  bytes + "\r\n--" + boundary + "--\n");
}

TEST(QVXRESTSignedServer, SignsSortedNamesWithEncodedValues)
{
    QVXRESTSignedServer server(QStringLiteral("host"));
    const QVariantMap parameters{{QStringLiteral("method"), QStringLiteral("M")},
                                 {QStringLiteral("apiKey"), QStringLiteral("k")},
                                 {QStringLiteral("b"), QStringLiteral("x y")}};
    EXPECT_TRUE(server.generatedParameters(parameters).isEmpty()) << "no signature name or secret yet";

    server.setSignatureName(QStringLiteral("callSignature"));
    server.setSecretKey(QStringLiteral("secret"));
    const auto signature = server.generatedParameters(parameters);
    // The key "secret" comes first, then apiKey with k, b with x%20y and method with M, joined
    // without separators.
    const QString expected =
        QVXRESTSignedServer::hashSignature(QStringLiteral("secretapiKeykbx%20ymethodM"));
    EXPECT_EQ(signature, (QVariantMap{{QStringLiteral("callSignature"), expected}}));

    // Upper-case names sort first; an earlier signature is not signed again.
    QVariantMap resent = parameters;
    resent.insert(QStringLiteral("Zed"), QStringLiteral("z"));
    resent.insert(QStringLiteral("callSignature"), QStringLiteral("old"));
    EXPECT_EQ(server.generatedParameters(resent).value(QStringLiteral("callSignature")).toString(),
              QVXRESTSignedServer::hashSignature(QStringLiteral("secretZedzapiKeykbx%20ymethodM")));
}

TEST(QVXRESTSignedServer, HashIsLowerCaseHexSha1)
{
    // This is the well-known SHA-1 test value for "abc".
    EXPECT_EQ(QVXRESTSignedServer::hashSignature(QStringLiteral("abc")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

}  // namespace
