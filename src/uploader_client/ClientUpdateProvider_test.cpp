/*
 * Runs the provider against a scripted service over a real socket, counting the calls that reach
 * it to tell cached answers from asked ones. The caches under test belong to the process, not to
 * the fixture, so they carry over between tests run in the same process. Only the first test lets
 * an update be found, because from then on no status query would be sent. Skipping is queued work,
 * so the tests drain the proxy's queue before they look at the result.
 */
#include "ClientUpdateProvider.h"

#include "Preferences.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "USBRecorderManager.h"
#include "UploaderProxy.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <future>

namespace {
const QString updateOperation = QStringLiteral("updateActionForClientWithVersion");
const QString versionOperation = QStringLiteral("clientVersion");

class ClientUpdateProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_service.start();
        m_service.setReply(versionOperation, {QStringLiteral("9.0.0")});
    }

    ClientUpdateStatus check()
    {
        std::promise<ClientUpdateStatus> status;
        // The provider is a temporary that is gone before the answer arrives, which the queued
        // work must survive. The promise is captured by reference, and waiting on its future below
        // keeps it alive until the callback has set it.
        ClientUpdateProvider(m_proxy, m_portable).checkForUpdatesWithCallback([&](ClientUpdateStatus s) {
            status.set_value(s);
        });
        return status.get_future().get();
    }

    qsizetype callsOf(const QString& operation) const { return m_service.operations().count(operation); }

    ScratchFolder m_scratch;
    ScriptedUploaderService m_service;
    UploaderProxy m_proxy{m_service.socketPath()};
    USBRecorderManager m_portable{m_scratch.filePath(QStringLiteral("portable")), [] { return QString(); }};
};
} // namespace

TEST_F(ClientUpdateProviderTest, AsksUntilAnUpdateIsFoundThenKeepsTheAnswer)
{
    m_service.setReply(updateOperation, {QStringLiteral("NoUpdate")});
    EXPECT_EQ(check(), ClientUpdateStatusNoUpdate);
    EXPECT_EQ(check(), ClientUpdateStatusNoUpdate);
    // NoUpdate is not kept as final, so both checks reached the server.
    EXPECT_EQ(callsOf(updateOperation), 2);

    // No answer is not "up to date": the user is asked to try again later.
    m_service.setReply(updateOperation, {QVariant()});
    EXPECT_EQ(check(), ClientUpdateStatusNotAsked) << "a server that could not be asked";
    m_service.stop();
    EXPECT_EQ(check(), ClientUpdateStatusNotAsked) << "a service that does not answer";
    m_service.start();
    // Two calls from before plus the one answered with a null value; the check made while the
    // service was stopped was never recorded.
    EXPECT_EQ(callsOf(updateOperation), 3);

    m_service.setReply(updateOperation, {QStringLiteral("https://server.example/downloads/HalvornRecorder.zip")});
    EXPECT_EQ(check(), ClientUpdateStatusUpdateAvailable);
    EXPECT_EQ(Preferences::sharedPreferences().clientDownloadUrl(),
              QStringLiteral("https://server.example/downloads/HalvornRecorder.zip"));
    EXPECT_EQ(check(), ClientUpdateStatusUpdateAvailable);
    // The first of these two checks makes the fourth call, and the second is answered from the
    // cache.
    EXPECT_EQ(callsOf(updateOperation), 4) << "a found update is not asked again";
    // At most one instead of exactly one: another test in the same process may already have filled
    // the version cache, which leaves no call here.
    EXPECT_LE(callsOf(versionOperation), 1) << "the version is cached once known";
    // The last call is the update query, whose final argument is the USB mode.
    EXPECT_EQ(m_service.calls().last().arguments.last(), false) << "not portable";
}

TEST_F(ClientUpdateProviderTest, SkippingAVersionLastsUntilCleared)
{
    ClientUpdateProvider provider(m_proxy, m_portable);
    EXPECT_FALSE(provider.shouldSkipVersion());
    provider.skipThisVersion();
    // Without this wait the skipped version might not be stored yet when it is read.
    m_proxy.uploaderCommunicationQueue().waitForDone();
    EXPECT_TRUE(provider.shouldSkipVersion());
    EXPECT_EQ(provider.clientVersionAvailable(), QStringLiteral("9.0.0"));
    provider.clearLastSkippedVersion();
    EXPECT_FALSE(provider.shouldSkipVersion());
}

TEST_F(ClientUpdateProviderTest, APortableRecorderKeepsTheSkippedVersionInItsConfiguration)
{
    // This configuration file turns on portable mode, although m_portable was constructed before
    // it was written.
    m_scratch.write(QStringLiteral("portable/USBConfig.xml"), "<c/>");
    ClientUpdateProvider provider(m_proxy, m_portable);
    provider.skipThisVersion();
    m_proxy.uploaderCommunicationQueue().waitForDone();
    EXPECT_EQ(m_portable.lastSkippedVersionUpdate(), QStringLiteral("9.0.0"));
    // The skip must not also leave a trace in the user defaults of the machine.
    EXPECT_FALSE(UserDefaults::object(QStringLiteral("LastSkippedVersionUpdate")).isValid());
    EXPECT_TRUE(provider.shouldSkipVersion());
}
