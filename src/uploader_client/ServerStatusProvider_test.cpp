/*
 * Runs the provider against a scripted service, so both its answers and the operations that reach
 * the service can be checked. Writing a configuration into the scratch folder switches portable
 * mode on in the middle of a test.
 */
#include "ServerStatusProvider.h"

#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "USBRecorderManager.h"
#include "UploaderProxy.h"

#include <gtest/gtest.h>

namespace {
class ServerStatusProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_service.start();
        m_service.setReply(QStringLiteral("isConnected"), {true});
        // Differs from the team "T" in the portable configuration, which closes the gate once
        // portable mode is on.
        m_service.setReply(QStringLiteral("teamId"), {QStringLiteral("OTHER")});
        m_service.setReply(QStringLiteral("baseUrl"), {QStringLiteral("server.example")});
    }

    void enterPortableMode() const { m_scratch.write(QStringLiteral("portable/USBConfig.xml"), "<c><teamid>T</teamid></c>"); }

    ScratchFolder m_scratch;
    ScriptedUploaderService m_service;
    // Members are built in this order: the proxy needs the service's socket path, and the provider
    // keeps references to the proxy and the manager.
    UploaderProxy m_proxy{m_service.socketPath()};
    USBRecorderManager m_portable{m_scratch.filePath(QStringLiteral("portable")), [this] { return m_proxy.teamId(); }};
    ServerStatusProvider m_provider{m_proxy, m_portable};
};
} // namespace

TEST_F(ServerStatusProviderTest, OutsidePortableModeEveryQueryAsksTheService)
{
    EXPECT_TRUE(m_provider.isConnected());
    EXPECT_EQ(m_provider.currentServerUrl(), QStringLiteral("server.example"));
    EXPECT_FALSE(m_provider.isOfflineUSBMode());
    m_service.setReply(QStringLiteral("isConnected"), {false});
    EXPECT_FALSE(m_provider.isOfflineUSBMode()) << "not portable, even when the server is away";
}

TEST_F(ServerStatusProviderTest, PortableModeWithoutItsTeamsUploaderAsksOnlyForTheTeam)
{
    enterPortableMode();
    // Only operations after this mark are checked below.
    const qsizetype before = m_service.calls().size();
    EXPECT_FALSE(m_provider.isConnected());
    EXPECT_FALSE(m_provider.isUploaderAvailable());
    EXPECT_TRUE(m_provider.currentServerUrl().isNull());
    EXPECT_TRUE(m_provider.loginUrl().isNull());
    m_provider.changeServerUrl(QStringLiteral("elsewhere"), false);
    EXPECT_TRUE(m_provider.isOfflineUSBMode());
    // Still answered behind the closed gate, because teamId() is not gated.
    EXPECT_EQ(m_provider.teamId(), QStringLiteral("OTHER"));
    for (const QString& operation : m_service.operations().mid(before))
        EXPECT_EQ(operation, QStringLiteral("teamId"));
}
