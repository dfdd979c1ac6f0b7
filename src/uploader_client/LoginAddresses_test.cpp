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
    service.setReply(QStringLiteral("isConnectedWithReply:"), {true});
    service.setReply(QStringLiteral("loginUrlWithReply:"), {QStringLiteral("https://server/login")});
    service.setReply(QStringLiteral("loginLandingPageWithReply:"), {QStringLiteral("https://server/landing")});
    UploaderProxy proxy(service.socketPath());
    USBRecorderManager portable(scratch.filePath(QStringLiteral("portable")), [] { return QString(); });
    const ServerStatusProvider provider(proxy, portable);

    EXPECT_EQ(LoginAddresses::halvornLoginUrl(true, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(LoginAddresses::landingPageUrl(true, provider), QStringLiteral("https://server/landing"));
    EXPECT_TRUE(Preferences::sharedPreferences().hasContactedServer());

    service.setReply(QStringLiteral("isConnectedWithReply:"), {false});
    service.setReply(QStringLiteral("loginUrlWithReply:"), {QVariant()});
    const qsizetype before = service.calls().size();
    EXPECT_EQ(LoginAddresses::halvornLoginUrl(false, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(service.calls().size(), before) << "the cached address needs no call";
    EXPECT_EQ(LoginAddresses::halvornLoginUrl(true, provider), QStringLiteral("https://server/login"));
    EXPECT_EQ(LoginAddresses::landingPageUrl(true, provider), QStringLiteral("https://server/landing"));

    service.setReply(QStringLiteral("isConnectedWithReply:"), {true});
    EXPECT_TRUE(LoginAddresses::halvornLoginUrl(true, provider).isEmpty()) << "a server without browser login";
    service.setReply(QStringLiteral("isConnectedWithReply:"), {false});
    EXPECT_TRUE(LoginAddresses::halvornLoginUrl(true, provider).isEmpty()) << "and its stored address is gone";
}
