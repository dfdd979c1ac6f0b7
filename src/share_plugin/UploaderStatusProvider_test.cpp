// The uploader status as the plug-in reads it, from the real service and a
// scripted one that holds its replies.
#include "ScriptedUploaderService.h"
#include "ServerStatusUpdater.h"
#include "ShareFixture.h"
#include "TestApplication.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

using namespace VorleskTavrin;
using namespace std::chrono_literals;

namespace {

// Every thread of the host's global pool busy with the host's own work, as
// on a machine with few cores, until the object goes.
class BusyGlobalPool
{
public:
    BusyGlobalPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_done.acquire(); });
    }
    ~BusyGlobalPool()
    {
        m_done.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads;
    QSemaphore m_done;
};

} // namespace


TEST(UploaderStatusProvider, ConnectedStoppedAndHeld)
{
    TestApplication::ensure();
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    UploaderStatusProvider provider(proxy);
    QList<int> answers;
    provider.uploaderStatusWithCompletion([&answers](int status) { answers.append(status); });
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QList<int>{UploaderStatusProvider::Connected});
    EXPECT_TRUE(provider.serverURLConnectedTo().toString().startsWith(QStringLiteral("https://127.0.0.1:")));
    EXPECT_FALSE(provider.updateRequiredByServer());

    // A stopped service lets every call run into the proxy's limit.
    fixture.service().suspend();
    answers.clear();
    provider.uploaderStatusWithCompletion([&answers](int status) { answers.append(status); });
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers.first(), UploaderStatusProvider::Unusable);
    fixture.service().resume();
}

TEST(UploaderStatusProvider, ALateAnswerFollowsTheTimeOutAndTheUpdaterKeepsIt)
{
    TestApplication::ensure();
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
    service.setReply(QStringLiteral("isConnected"), {true});
    service.setReply(QStringLiteral("baseUrl"), {QStringLiteral("tavrin.example")});
    service.setReply(QStringLiteral("updateActionForClient"), {QStringLiteral("NoUpdate")});
    service.start();
    service.holdReplies();
    UploaderProxy proxy(service.socketPath(), 15000ms);
    UploaderStatusProvider provider(proxy);
    ServerStatusUpdater updater(&provider, &proxy);
    const BusyGlobalPool busyHost;
    QList<int> seen;
    QObject::connect(&updater, &ServerStatusUpdater::uploaderStatusChanged, [&] { seen.append(updater.uploaderStatus()); });

    updater.startStatusUpdateTimer();
    EXPECT_TRUE(updater.isUpdatingStatus()) << "the first check starts at once";
    // Status, address and interface version each ask the version; then the update action.
    ASSERT_TRUE(service.waitForCalls(4));
    const qsizetype callsBeforeTick = service.calls().size();
    updater.checkServerStatus();
    QThread::msleep(200);
    EXPECT_EQ(service.calls().size(), callsBeforeTick) << "a tick while waiting is skipped";

    // The time-out answers 0 (unchanged, so not stored again); the held answer comes later.
    TestApplication::waitFor([] { return false; }, 10500);
    EXPECT_EQ(updater.uploaderStatus(), UploaderStatusProvider::Unusable);
    service.release();
    ASSERT_TRUE(TestApplication::waitFor([&] {
        return updater.uploaderStatus() == UploaderStatusProvider::Connected && !updater.isUpdatingStatus();
    }));
    EXPECT_EQ(seen, QList<int>{UploaderStatusProvider::Connected});
    EXPECT_EQ(updater.serverURL(), QUrl(QStringLiteral("https://tavrin.example/tavrin")));
    EXPECT_FALSE(updater.flexibleAPIError());
}

TEST(UploaderStatusProvider, TheBlockIsCalledWithZeroThenTheRealStatus)
{
    TestApplication::ensure();
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
    service.setReply(QStringLiteral("isConnected"), {false});
    service.start();
    service.holdReplies();
    UploaderProxy proxy(service.socketPath(), 15000ms);
    UploaderStatusProvider provider(proxy);
    QList<int> answers;
    provider.uploaderStatusWithCompletion([&answers](int status) { answers.append(status); });
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.isEmpty(); }, 12000));
    EXPECT_EQ(answers, QList<int>{UploaderStatusProvider::Unusable});
    service.release();
    ASSERT_TRUE(TestApplication::waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.last(), UploaderStatusProvider::NotConnected);
}
