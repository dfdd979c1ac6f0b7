/*
 * Takes both addresses through online, offline and online-without-login states in one test,
 * because the cache and the user defaults carry over from step to step. Forced calls bypass the
 * cache and so show what the server or the stored value gives.
 */
#include "LoginAddresses.h"

#include "Preferences.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "ServerStatusProvider.h"
#include "USBRecorderManager.h"
#include "UploaderProxy.h"

#include <gtest/gtest.h>

TEST(LoginAddresses, OnlineTheServerIsAskedAndStoredOfflineTheStoredOnesAnswer)
{
    ScratchFolder scratch;
    ScriptedUploaderService service;
    service.start();
    service.setReply(QStringLiteral("isConnected"), {true});
    service.setReply(QStringLiteral("loginUrl"), {QStringLiteral("https://server/login")});
    service.setReply(QStringLiteral("loginLandingPage"), {QStringLiteral("https://server/landing")});
    UploaderProxy proxy(service.socketPath());
    USBRecorderManager portable(scratch.filePath(QStringLiteral("portable")), [] { return QString(); });
    const ServerStatusProvider provider(proxy, portable);

    EXPECT_EQ(LoginAddresses::halvornLoginUrl(true, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(LoginAddresses::landingPageUrl(true, provider), QStringLiteral("https://server/landing"));
    EXPECT_TRUE(Preferences::sharedPreferences().hasContactedServer());

    service.setReply(QStringLiteral("isConnected"), {false});
    // With no login address left to give, a correct answer below can only come from the cache or
    // the user defaults.
    service.setReply(QStringLiteral("loginUrl"), {QVariant()});
    const qsizetype before = service.calls().size();
    EXPECT_EQ(LoginAddresses::halvornLoginUrl(false, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(service.calls().size(), before) << "the cached address needs no call";
    // Forced, so the cache is passed over; with the server not connected the stored address
    // answers.
    EXPECT_EQ(LoginAddresses::halvornLoginUrl(true, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(LoginAddresses::landingPageUrl(true, provider), QStringLiteral("https://server/landing"));

    service.setReply(QStringLiteral("isConnected"), {true});
    // The server is connected and its reply is still null, so the empty address replaces the
    // cached one and removes the stored one.
    EXPECT_TRUE(LoginAddresses::halvornLoginUrl(true, provider).isEmpty()) << "a server without browser login";
    service.setReply(QStringLiteral("isConnected"), {false});
    // Offline and forced, this reads the user defaults, where the old address would reappear had
    // it not been removed.
    EXPECT_TRUE(LoginAddresses::halvornLoginUrl(true, provider).isEmpty()) << "and its stored address is gone";
}
