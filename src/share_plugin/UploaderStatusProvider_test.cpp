// The uploader status as the plug-in reads it, from the real service and a
// scripted one that holds its replies.
#include "ScriptedUploaderService.h"
#include "ServerStatusUpdater.h"
#include "ShareFixture.h"
#include "TavrinErrorEquality.h"
#include "TestApplication.h"
#include "UploaderError.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace VorleskTavrin;
using namespace std::chrono_literals;

namespace {

// Every thread of the host's global pool busy with the host's own work, as
// on a machine with few cores, until the object goes.
class BusyGlobalPool
{
public:
    // The count is kept so that the destructor releases exactly as many permits as blockers were
    // started: with 4 threads, 4 blockers and release(4).
    BusyGlobalPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_done.acquire(); });
    }
    ~BusyGlobalPool()
    {
        // Released before the wait, or waitForDone() would never return; the wait then keeps
        // m_done alive until the last blocker is through with it.
        m_done.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads;
    // Starts with no permits, so each blocker holds its thread until the destructor.
    QSemaphore m_done;
};

} // namespace


// Each status with the reason that comes with a 0: the interface check's error, none from the time-out.
struct Answers {
    UploaderStatusProvider::StatusCompletion completion()
    {
        // Captures this, so the Answers object must outlive each call; the two lists grow together
        // and share their indexes.
        return [this](int status, const std::optional<TavrinError>& unusableBecause) {
            statuses.append(status);
            reasons.append(unusableBecause);
        };
    }
    QList<int> statuses;
    QList<std::optional<TavrinError>> reasons;
};

// Takes the service from running to suspended on one provider, so the same object has to report
// both a connected service and one that gives no answer.
TEST(UploaderStatusProvider, ConnectedStoppedAndHeld)
{
    TestApplication::ensure();
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    UploaderStatusProvider provider(proxy);
    Answers answers;
    provider.uploaderStatusWithCompletion(answers.completion());
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.statuses.isEmpty(); }));
    EXPECT_EQ(answers.statuses, QList<int>{UploaderStatusProvider::Connected});
    EXPECT_FALSE(answers.reasons.first());
    // Service calls, so off the GUI thread.
    EXPECT_TRUE(std::async(std::launch::async, [&provider] { return provider.serverURLConnectedTo(); })
                    .get()
                    .toString()
                    .startsWith(QStringLiteral("https://127.0.0.1:")));
    EXPECT_FALSE(std::async(std::launch::async, [&provider] { return provider.updateRequiredByServer(); }).get());

    // A stopped service lets every call run into the proxy's limit: no answer is as good as none there.
    fixture.service().suspend();
    answers = {};
    provider.uploaderStatusWithCompletion(answers.completion());
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.statuses.isEmpty(); }));
    EXPECT_EQ(answers.statuses.first(), UploaderStatusProvider::Unusable);
    // A reason proves that the proxy gave up before the provider's 10000 ms time-out, which would
    // have come without one.
    EXPECT_TRUE(isEqualToTavrinError(answers.reasons.first(), UploaderError::uploaderUnavailableError()));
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
    // The limit of 15000 ms exceeds the status time-out of 10000 ms, so a held call is still open
    // when the time-out answers.
    UploaderProxy proxy(service.socketPath(), 15000ms);
    UploaderStatusProvider provider(proxy);
    ServerStatusUpdater updater(&provider, &proxy);
    // With no global pool thread free, the checks reach the service only if the background work
    // runs elsewhere.
    const BusyGlobalPool busyHost;
    QList<int> seen;
    QObject::connect(&updater, &ServerStatusUpdater::uploaderStatusChanged, [&] { seen.append(updater.uploaderStatus()); });

    updater.startStatusUpdateTimer();
    EXPECT_TRUE(updater.isUpdatingStatus()) << "the first check starts at once";
    // Status, address and interface version each ask the version; then the update action.
    ASSERT_TRUE(service.waitForCalls(4));
    // Held version replies keep isConnected and baseUrl from being asked, so the count can grow
    // only if the tick starts a new check.
    const qsizetype callsBeforeTick = service.calls().size();
    updater.checkServerStatus();
    QThread::msleep(200);
    EXPECT_EQ(service.calls().size(), callsBeforeTick) << "a tick while waiting is skipped";

    // The time-out answers 0 (unchanged, so not stored again); the held answer comes later.
    TestApplication::waitFor([] { return false; }, 10500);
    // The wait above cannot end early: its 10500 ms pass the 10000 ms time-out but stay under the
    // proxy's 15000 ms, so the service still holds its replies here.
    EXPECT_EQ(updater.uploaderStatus(), UploaderStatusProvider::Unusable);
    service.release();
    // The status may arrive before the address and version do, so the wait also needs the whole
    // update to be over.
    ASSERT_TRUE(TestApplication::waitFor([&] {
        return updater.uploaderStatus() == UploaderStatusProvider::Connected && !updater.isUpdatingStatus();
    }));
    // One entry only: the time-out's 0 equals the starting status and sends no change signal.
    EXPECT_EQ(seen, QList<int>{UploaderStatusProvider::Connected});
    EXPECT_EQ(updater.serverURL(), QUrl(QStringLiteral("https://tavrin.example/tavrin")));
    EXPECT_FALSE(updater.flexibleAPIError());
}

// Holds the replies as above, but asks the provider directly, where one completion receives both
// calls. isConnected is false here, so the real status is 2 and cannot be mistaken for the
// time-out's 0.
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
    Answers answers;
    provider.uploaderStatusWithCompletion(answers.completion());
    // Waits up to 12000 ms so that the 10000 ms time-out falls inside it.
    ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.statuses.isEmpty(); }, 12000));
    EXPECT_EQ(answers.statuses, QList<int>{UploaderStatusProvider::Unusable});
    EXPECT_FALSE(answers.reasons.first()) << "a time-out gives no reason";
    service.release();
    ASSERT_TRUE(TestApplication::waitFor([&] { return answers.statuses.size() == 2; }));
    EXPECT_EQ(answers.statuses.last(), UploaderStatusProvider::NotConnected);
}

// Both cases give status 0, and only the reason separates them. "9" sorts before "A", so there the
// service counts as the older side.
TEST(UploaderStatusProvider, VersionsThatDifferAreToldApartFromAServiceThatCannotBeReached)
{
    TestApplication::ensure();
    ScriptedUploaderService older;
    older.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("9")});
    older.start();
    // No listener is started on this path, so the version question gets no answer.
    const QString nothingListens = older.socketPath() + QStringLiteral(".none");
    const struct {
        const char* name;
        QString socket;
        TavrinError reason;
    } cases[] = {
        {"older service", older.socketPath(), UploaderError::desktopRecorderOutOfDateError()},
        {"no service", nothingListens, UploaderError::uploaderUnavailableError()},
    };
    for (const auto& c : cases) {
        UploaderProxy proxy(c.socket);
        UploaderStatusProvider provider(proxy);
        Answers answers;
        provider.uploaderStatusWithCompletion(answers.completion());
        ASSERT_TRUE(TestApplication::waitFor([&] { return !answers.statuses.isEmpty(); })) << c.name;
        EXPECT_EQ(answers.statuses, QList<int>{UploaderStatusProvider::Unusable}) << c.name;
        EXPECT_TRUE(isEqualToTavrinError(answers.reasons.first(), c.reason)) << c.name;
    }
}
