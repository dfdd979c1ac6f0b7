/*
 * Checks single REST calls against small local HTTP servers that give a canned answer and keep the
 * requests they received. The tests look at both ends: the exact bytes that went out, and the
 * response and error state that came back. Most servers under test get one attempt, so the number
 * of recorded requests tells whether something was resent. Proxy variables are cleared before each
 * test, since they would divert the traffic.
 */
#include "CannedHttpServer.h"
#include "QVXRESTErrorCodes.h"
#include "QVXRESTSignedServer.h"
#include "QVXRESTStreamResponse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// It names utf-16 although the answers are sent as single bytes, so the tests that read values
// also show that the declared encoding does not get in the way.
const QByteArray kDeclaration = R"(<?xml version="1.0" encoding="utf-16"?>)";

QString loopback(int port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// A port on which nothing listens: bound once, then closed.
int refusedPort()
{
    // The port is read while the server still exists; leaving the function closes it, and later
    // connections to that port are refused.
    const CannedHttpServer closedSoon(QByteArray{});
    return closedSoon.port();
}

class QVXRESTCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
    }

    static std::unique_ptr<QVXRESTSignedServer> signedServer(int port)
    {
        // The secret and signature name are fixed so that a test can work out the expected
        // signature itself.
        auto server = std::make_unique<QVXRESTSignedServer>(loopback(port));
        server->setSignatureName(QStringLiteral("callSignature"));
        server->setSecretKey(QStringLiteral("secret"));
        server->setMaxNumberOfAttempts(1);
        return server;
    }
};

TEST_F(QVXRESTCallTest, GetCallsCarryEveryParameterInTheQueryAndAreSigned)
{
    const CannedHttpServer http(CannedHttpServer::httpAnswer(200, kDeclaration + R"(<rsp stat="ok"><v>1</v></rsp>)"));
    auto server = signedServer(http.port());
    server->setCommonParameters({{QStringLiteral("apiKey"), QStringLiteral("k")}});
    const auto response =
        server->performGetCall(QStringLiteral("Tavrin.Info.Alive"), {{QStringLiteral("x"), QStringLiteral("a b")}});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 0);
    EXPECT_EQ(response->valueForTag(QStringLiteral("v")).toString(), QStringLiteral("1"));

    ASSERT_EQ(http.requests().size(), 1);
    const QByteArray requestLine = http.requests().first().left(http.requests().first().indexOf("\r\n"));
    // The signed text is the secret followed by each name and value without separators, in name
    // order: apiKey k, method Tavrin.Info.Alive, x a%20b. The value is signed in its encoded form,
    // and the signature is not part of its own input.
    const QString signature = QVXRESTSignedServer::hashSignature(
        QStringLiteral("secretapiKeykmethodTavrin.Info.Alivexa%20b"));
    // The query follows the sorted order of the parameter map, which puts the signature between
    // apiKey and method. A different order would break this exact comparison.
    EXPECT_EQ(requestLine, "GET /?apiKey=k&callSignature=" + signature.toLatin1() +
                               "&method=Tavrin.Info.Alive&x=a%20b HTTP/1.1");
}

TEST_F(QVXRESTCallTest, PostCallsSendAMultipartBodyAndABearerTokenReplacesTheSignature)
{
    const CannedHttpServer http(CannedHttpServer::httpAnswer(200, kDeclaration + R"(<rsp stat="ok"/>)"));
    auto server = signedServer(http.port());
    // The type of the value decides its place: the byte array becomes a file part with its own
    // content type, while the token goes into the Authorization header.
    const auto response = server->performPostCall(
        QStringLiteral("Tavrin.File.AppendData"),
        {{QStringLiteral("bearerToken"), QStringLiteral("tok")}, {QStringLiteral("fileData"), QByteArray("bytes")}});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 0);

    const QByteArray request = http.requests().value(0);
    EXPECT_TRUE(request.startsWith("POST / HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("\r\nAuthorization: Bearer tok\r\n"));
    EXPECT_TRUE(request.contains("\r\nContent-Type: multipart/form-data; boundary=ZQENTERPRISE_MIME_200612081242\r\n"));
    EXPECT_TRUE(request.contains("name=\"fileData\"; filename=\"fileData\"\nContent-Type: application/octet-stream\n\nbytes\r\n"));
    EXPECT_FALSE(request.contains("callSignature"));
}

TEST_F(QVXRESTCallTest, ServerErrorInAnErrorPageIsTheServersCodeNotATransportFailure)
{
    // The status is 500, yet the body is a readable answer, so its code 148 counts and the call is
    // not treated as a failed request.
    const CannedHttpServer http(CannedHttpServer::httpAnswer(
        500, kDeclaration + R"(<rsp stat="fail"><err code="148" msg="File is locked"/></rsp>)"));
    auto server = signedServer(http.port());
    const auto response = server->performGetCall(QStringLiteral("Tavrin.File.GetCurrentFileSize"), {});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 148);
    EXPECT_EQ(server->errorCode(), 148);
    EXPECT_EQ(server->errorString(), QStringLiteral("File is locked"));
    EXPECT_FALSE(server->serverError());

    server->clearError();
    EXPECT_FALSE(server->error());
}

TEST_F(QVXRESTCallTest, RefusedConnectionIsATransportFailureAfterEveryAttempt)
{
    QVXRESTServer server(loopback(refusedPort()));
    // With three attempts the call pauses twice before giving up, and still ends with the same
    // code as a single attempt.
    for (int attempts : {1, 3}) {
        server.setMaxNumberOfAttempts(attempts);
        const auto response = server.performGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorCode(), QVXRESTErrorCodes::RequestFailed);
        EXPECT_EQ(server.errorString(), QStringLiteral("HTTP Request failed"));
        EXPECT_TRUE(server.serverError());
    }
}

TEST_F(QVXRESTCallTest, RedirectsAreFailuresAndNothingReachesTheirTarget)
{
    const CannedHttpServer elsewhere(CannedHttpServer::httpAnswer(200, kDeclaration + R"(<rsp stat="ok"><v>1</v></rsp>)"));
    const QByteArray location = "Location: http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/\r\n";
    // The body of each redirect reads like a success, so a call that ignored the status would
    // return the value moved and no error.
    for (const int status : {301, 302, 303, 307, 308}) {
        const CannedHttpServer http(
            CannedHttpServer::httpAnswer(status, kDeclaration + R"(<rsp stat="ok"><v>moved</v></rsp>)", location));
        auto server = signedServer(http.port());
        const auto get = server->performGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
        const auto post = server->performPostCall(QStringLiteral("Tavrin.File.AppendData"),
                                                  {{QStringLiteral("data"), QStringLiteral("chunk")}});
        for (const auto* response : {get.get(), post.get()}) {
            ASSERT_TRUE(response) << status;
            EXPECT_EQ(response->errorCode(), QVXRESTErrorCodes::RequestFailed) << status;
        }
        // One GET and one POST arrived for each status, so neither was repeated or sent again to
        // this server.
        EXPECT_EQ(http.requests().size(), 2) << status;
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(QVXRESTCallTest, ErrorsAreKeptPerCallingThread)
{
    QVXRESTServer server(loopback(refusedPort()));
    server.setMaxNumberOfAttempts(1);
    server.performGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
    // Starts at -1 so that the 0 afterwards can only have been read by the other thread, which
    // made no call and so sees no error.
    int otherThreadCode = -1;
    std::thread([&] { otherThreadCode = server.errorCode(); }).join();
    EXPECT_EQ(otherThreadCode, 0);
    EXPECT_EQ(server.errorCode(), QVXRESTErrorCodes::RequestFailed);
}

TEST_F(QVXRESTCallTest, StreamCallsKeepTheAnswerRaw)
{
    const CannedHttpServer http(CannedHttpServer::httpAnswer(200, "not xml at all"));
    QVXRESTServer server(loopback(http.port()));
    const auto response = server.performStreamGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), 0);
    // The cast to a reference throws if the response is of another type, so this checks the kind
    // of response along with its bytes.
    EXPECT_EQ(dynamic_cast<QVXRESTStreamResponse&>(*response).data(), QByteArray("not xml at all"));
}

TEST_F(QVXRESTCallTest, AddressThatMakesNoUrlGivesNoResponseAndNoError)
{
    // The spaces make the address fail strict parsing, so the call returns before any transfer or
    // error record.
    QVXRESTServer server(QStringLiteral("bad host name"));
    EXPECT_EQ(server.performGetCall(QStringLiteral("Tavrin.Info.Alive"), {}), nullptr);
    EXPECT_FALSE(server.error());
}

// Hands out the same credentials however often it is asked and counts both kinds of request, so
// only the caller's own limit can end the exchange.
class CountingDelegate : public QVXRESTServerDelegate {
public:
    std::optional<QVXRESTProxyCredentials> getCredentialsForProxy(const QString& host, bool) override
    {
        ++asked;
        askedHost = host;
        return QVXRESTProxyCredentials{QStringLiteral("user"), QStringLiteral("pw"), {}};
    }
    void clearCredentialsForProxy(const QString&) override { ++cleared; }

    int asked = 0;
    int cleared = 0;
    QString askedHost;
};

TEST_F(QVXRESTCallTest, ProxyDemandingCredentialsEndsTheCallWithTheProxyCode)
{
    const CannedHttpServer proxy(CannedHttpServer::httpAnswer(
        407, "denied", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"));
    ::setenv("http_proxy", qPrintable(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())), 1);
    // The invalid domain is reserved and does not resolve, so the test depends on the request
    // going to the proxy and on no other host.
    QVXRESTServer server(QStringLiteral("tavrin.invalid"));
    server.setMaxNumberOfAttempts(1);

    auto response = server.performGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), QVXRESTErrorCodes::ProxyRequiresAuthentication);
    EXPECT_FALSE(server.serverError());
    // Without a delegate there are no credentials to try, so the first refusal ends the call.
    EXPECT_EQ(proxy.requests().size(), 1);

    // Credentials the proxy keeps refusing are cleared and asked for again, a bounded number of times.
    CountingDelegate delegate;
    server.setDelegate(&delegate);
    response = server.performGetCall(QStringLiteral("Tavrin.Info.Alive"), {});
    EXPECT_EQ(response->errorCode(), QVXRESTErrorCodes::ProxyRequiresAuthentication);
    EXPECT_EQ(delegate.askedHost, QStringLiteral("127.0.0.1"));
    EXPECT_GE(delegate.asked, 1);
    // Each set handed out is sent, refused and cleared before the next is asked for, and the last
    // one is cleared as well before the call gives up. Equal counts show that no refused set is
    // left behind.
    EXPECT_EQ(delegate.cleared, delegate.asked);
    EXPECT_TRUE(proxy.requests().last().contains("Proxy-Authorization: Basic "));
}

}  // namespace
