// Logins through the real uploader service and the development server.
#include "LoginError.h"
#include "ScriptedUploaderService.h"
#include "ShareFixture.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderError.h"
#include "UploaderProxy.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace VorleskTavrin;

namespace {
// Holds what a completion received, so a test can check it after the call returns.
struct Outcome {
    TavrinAuthenticationInfoPtr authInfo;
    std::optional<TavrinError> error;
};

// Capturing the local by reference works because the synchronous method calls its completion
// before it returns.
Outcome passwordLogin(const UploaderAuthenticationProvider& provider, const QString& user, const QString& password)
{
    Outcome outcome;
    provider.authenticateUserSynchronous(user, password, [&](const TavrinAuthenticationInfoPtr& info, const std::optional<TavrinError>& error) {
        outcome = {info, error};
    });
    return outcome;
}

Outcome tokenLogin(const UploaderAuthenticationProvider& provider, const QString& token)
{
    Outcome outcome;
    provider.authenticateUserSynchronousWithOAuth(token, [&](const TavrinAuthenticationInfoPtr& info, const std::optional<TavrinError>& error) {
        outcome = {info, error};
    });
    return outcome;
}
} // namespace

TEST(UploaderAuthenticationProvider, PasswordAndTokenLogins)
{
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    const UploaderAuthenticationProvider provider(proxy);

    const Outcome ada = passwordLogin(provider, QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7"));
    // Stops here on failure, since the next lines dereference authInfo.
    ASSERT_FALSE(ada.error) << qPrintable(ada.error->localizedDescription());
    EXPECT_FALSE(ada.authInfo->authCode().isEmpty());
    EXPECT_EQ(ada.authInfo->email(), QStringLiteral("ada@example.invalid"));
    EXPECT_EQ(ada.authInfo->fullName(), QStringLiteral("Ada Lovelace"));
    // The user name comes from the argument, whereas the e-mail and full name above come from the
    // reply.
    EXPECT_EQ(ada.authInfo->userName(), QStringLiteral("Ada"));

    // The logins run in order while the array is built, and the loop only compares results. They
    // share a proxy with Ada's successful login, whose reply must not leak into these failures.
    const struct {
        const char* name;
        Outcome outcome;
        TavrinError error;
    } cases[] = {
        {"wrong password", passwordLogin(provider, QStringLiteral("Ada"), QStringLiteral("nope")),
         LoginError::loginIncorrectUsernameOrPasswordError()},
        {"locked account", passwordLogin(provider, QStringLiteral("locked"), QStringLiteral("pw")),
         LoginError::loginAccountLockedError()},
        {"unknown token", tokenLogin(provider, QStringLiteral("no-such-token")),
         LoginError::loginIncorrectUsernameOrPasswordError()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.outcome.authInfo) << c.name;
        EXPECT_EQ(c.outcome.error, c.error) << c.name;
    }
    const Outcome token = tokenLogin(provider, QStringLiteral("ada-host-token"));
    ASSERT_FALSE(token.error);
    EXPECT_FALSE(token.authInfo->authCode().isEmpty());
    // No password was given, so the token sign-in must leave it null.
    EXPECT_TRUE(token.authInfo->password().isNull());

    Outcome known;
    // The code has to come from a real login, because the service is asked for the user's profiles
    // with it. The e-mail and name can be arbitrary, as they are copied through unchecked.
    provider.authenticateUserSynchronousWithAuth(ada.authInfo->authCode(), QStringLiteral("Ada"), QStringLiteral("e"),
                                                 QStringLiteral("n"), [&](const TavrinAuthenticationInfoPtr& info, const std::optional<TavrinError>& error) {
                                                     known = {info, error};
                                                 });
    ASSERT_TRUE(known.authInfo);
    EXPECT_EQ(known.authInfo->authCode(), ada.authInfo->authCode());
}

// Two failures that must stay distinct: a server whose certificate isn't accepted, and one that
// doesn't answer.
TEST(UploaderAuthenticationProvider, ServerOutOfReachOrUntrusted)
{
    {
        // Gives the fixture the system's certificate bundle; the login must then fail although the
        // credentials are right. The inner block destroys this fixture before the next one starts.
        ShareFixture untrusted({}, QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        UploaderProxy proxy(FilePaths::uploaderSocketPath());
        const Outcome outcome = passwordLogin(UploaderAuthenticationProvider(proxy), QStringLiteral("Ada"),
                                              QStringLiteral("Correct-Horse-7"));
        EXPECT_FALSE(outcome.authInfo);
        EXPECT_EQ(outcome.error, UploaderError::uploaderSSLCertificateError());
    }
    ShareFixture fixture;
    fixture.stopServer();
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    // The version check comes before the login, so it may be the first to meet the stopped server;
    // the network error must come out either way.
    const Outcome outcome = passwordLogin(UploaderAuthenticationProvider(proxy), QStringLiteral("Ada"),
                                          QStringLiteral("Correct-Horse-7"));
    EXPECT_FALSE(outcome.authInfo);
    EXPECT_EQ(outcome.error, UploaderError::networkUnavailableError());
}

// Both logins share one proxy, which keeps a single reply; without the lock one could read the
// other's.
TEST(UploaderAuthenticationProvider, TwoLoginsAtOnceEachGetTheirOwnReply)
{
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    const UploaderAuthenticationProvider provider(proxy);
    // Repeats because a mix-up depends on timing and one round could miss it.
    for (int round = 0; round < 3; ++round) {
        // Forces a separate thread, since a deferred task would run only at get(), after Ada's
        // login had ended.
        auto bo = std::async(std::launch::async, [&] { return passwordLogin(provider, QStringLiteral("Bo"), QStringLiteral("Both-Kinds-5")); });
        const Outcome ada = passwordLogin(provider, QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7"));
        const Outcome other = bo.get();
        ASSERT_TRUE(ada.authInfo && other.authInfo);
        EXPECT_EQ(ada.authInfo->email(), QStringLiteral("ada@example.invalid"));
        EXPECT_EQ(other.authInfo->email(), QStringLiteral("bo@example.invalid"));
        EXPECT_NE(ada.authInfo->authCode(), other.authInfo->authCode());
    }
}

TEST(UploaderAuthenticationProvider, MissingInputNeverReachesTheService)
{
    ScriptedUploaderService service;
    service.start();
    UploaderProxy proxy(service.socketPath());
    const UploaderAuthenticationProvider provider(proxy);
    std::optional<TavrinError> error;
    bool called = false;
    // The empty password is answered on this thread before the call returns, so the captured
    // locals can be checked without waiting.
    provider.authenticateUser(QStringLiteral("Ada"), QStringLiteral(""), [&](const TavrinAuthenticationInfoPtr& info, const std::optional<TavrinError>& failure) {
        called = !info;
        error = failure;
    });
    EXPECT_TRUE(called) << "answered at once";
    EXPECT_EQ(error, LoginError::loginMissingUsernameOrPasswordError());
    provider.authenticateUserWithAuth(QString(), QStringLiteral("Ada"), {}, {}, [&](const TavrinAuthenticationInfoPtr& info, const std::optional<TavrinError>& failure) {
        called = !info && !failure;
    });
    EXPECT_TRUE(called);
    // Input is tested before the hand-over to a background task, so nothing is on its way to the
    // service and the list can be read at once.
    EXPECT_TRUE(service.calls().isEmpty());
}
