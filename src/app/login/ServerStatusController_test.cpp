/*
 * Tests the controller at three depths. The table feeds results straight into updateStatus, so
 * neither timer nor pool takes part. The next tests run the timer with a check of their own and
 * intervals of hundredths of a second, processing events because timer restarts are queued. The
 * last one follows the shared controller against test servers while a fault is switched on and
 * off. Announcements records what was posted, so that the sequence can be compared as well as the
 * final state.
 */
#include "ServerStatusController.h"

#include "LoginTestServers.h"
#include "NotificationCenter.h"
#include "TestApplication.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {
// Every status the centre announces, in order.
class Announcements
{
public:
    Announcements()
    {
        // Without a context object the lambda runs in the thread that posts, which is a pool
        // thread during monitoring, hence the mutex.
        m_connection = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification,
                                        [this](const QString& name, const QVariant& object) {
                                            if (name != serverStatusNotification)
                                                return;
                                            std::scoped_lock lock(m_mutex);
                                            m_statuses.push_back(object.value<ServerStatus>());
                                        });
    }
    // The lambda holds this object's address, so the connection must not outlive it.
    ~Announcements() { QObject::disconnect(m_connection); }

    std::vector<ServerStatus> statuses() const
    {
        // Returns a copy made under the lock, so callers can read it while more statuses arrive.
        std::scoped_lock lock(m_mutex);
        return m_statuses;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ServerStatus> m_statuses;
    QMetaObject::Connection m_connection;
};

// One result fed to the controller and what must hold right after it.
struct Step {
    bool connected;
    ServerStatus status;
    int attempts;
    int announcements;  // in total so far
};

struct TableCase {
    const char* name;
    std::vector<Step> steps;
};

// Consecutive failures that leave the state alone while the attempts rise by one: failures(11, 1,
// Connecting, 0) expects attempts 1 to 11 and no announcement.
std::vector<Step> failures(int count, int firstAttempts, ServerStatus status, int announcements)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({false, status, firstAttempts + i, announcements});
    return steps;
}

std::vector<TableCase> tableCases()
{
    using S = ServerStatus;
    std::vector<Step> elevenThenOffline = failures(11, 1, S::Connecting, 0);
    // The twelfth failure is not counted, so the attempts stay at 11. They also stay there when
    // the server returns, because only entering the connecting state resets them.
    elevenThenOffline.push_back({false, S::Offline, 11, 1});
    elevenThenOffline.push_back({false, S::Offline, 11, 1});
    elevenThenOffline.push_back({true, S::Online, 11, 2});
    elevenThenOffline.push_back({true, S::Online, 11, 2});

    // The failure that ends the online state sets the attempts to 0 and is not counted itself. Ten
    // more bring them to 10, still short of offline, and the success then makes the third
    // announcement.
    std::vector<Step> outageTolerated{{true, S::Online, 0, 1}, {true, S::Online, 0, 1}, {false, S::Connecting, 0, 2}};
    for (const Step& step : failures(10, 1, S::Connecting, 2))
        outageTolerated.push_back(step);
    outageTolerated.push_back({true, S::Online, 10, 3});

    return {{"successWhileConnectingGoesOnline", {{true, S::Online, 0, 1}}},
            {"twelfthFailureGoesOfflineThenOneSuccessOnline", elevenThenOffline},
            {"oneFailureOnlineReconnectsWithoutShowingOffline", outageTolerated}};
}

class StatusTable : public ::testing::TestWithParam<TableCase>
{
protected:
    void SetUp() override { testApplication(); }
};
} // namespace

TEST_P(StatusTable, EachResultChangesTheStateAsTheTableSaysAndAnnouncesOnlyChanges)
{
    Announcements announced;
    // The check given here is not called: state changes queue a timer restart, but no events are
    // processed before the controller is destroyed.
    ServerStatusController controller([] { return false; });
    int step = 0;
    for (const Step& expected : GetParam().steps) {
        controller.updateStatus(expected.connected);
        // Adds the step's index, from 0, to a failure message, since all steps fail on the same
        // lines.
        SCOPED_TRACE(step++);
        EXPECT_EQ(controller.currentConnectionState(), expected.status);
        EXPECT_EQ(controller.connectingAttempts(), expected.attempts);
        EXPECT_EQ(int(announced.statuses().size()), expected.announcements);
    }
}

// The case names become part of the test names, where letters, digits and underscores are allowed
// but spaces are not.
INSTANTIATE_TEST_SUITE_P(Table, StatusTable, ::testing::ValuesIn(tableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerStatusController, AssigningTheSameStateAnnouncesNothingAndKeepsTheAttempts)
{
    testApplication();
    Announcements announced;
    ServerStatusController controller([] { return false; });
    controller.updateStatus(false);
    controller.updateStatus(false);
    // The controller is already connecting, so this must change nothing; treating it as a new
    // outage would put the attempts back to 0.
    controller.setCurrentConnectionState(ServerStatus::Connecting);
    EXPECT_EQ(controller.connectingAttempts(), 2);
    EXPECT_TRUE(announced.statuses().empty());
}

TEST(ServerStatusController, ChecksOffTheMainThreadAtTheIntervalOfEachState)
{
    testApplication();
    // Shared with the check on pool threads, hence atomic, and declared before the controller so
    // that they outlive its last check.
    std::atomic<bool> world{true};
    std::atomic<int> checks{0};
    std::atomic<bool> onMainThread{false};
    QThread* mainThread = QThread::currentThread();
    Announcements announced;
    ServerStatusController controller([&] {
        onMainThread = onMainThread || QThread::currentThread() == mainThread;
        ++checks;
        return world.load();
    });
    // Set before the start, because a state change reads these values when it restarts the timer.
    controller.connectingStateInterval = 0.02;
    controller.standardTimeInterval = 0.05;
    controller.monitorServerStatus(controller.connectingStateInterval);
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Online; }));
    // The state changes on the pool thread before the queued restart runs here, so the interval
    // needs its own wait. Exact comparison works: 0.05 is set as 50 milliseconds, and 50 / 1000.0
    // gives the same double as the literal.
    ASSERT_TRUE(processEventsUntil([&] { return controller.checkInterval() == 0.05; }));

    world = false;
    // Twelve failures at 0.02 seconds apart take roughly 0.22 seconds, which leaves time to see
    // the connecting state and its interval before offline.
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Connecting; }));
    ASSERT_TRUE(processEventsUntil([&] { return controller.checkInterval() == 0.02; }));
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Offline; }));
    ASSERT_TRUE(processEventsUntil([&] { return controller.checkInterval() == 0.05; }));

    world = true;
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Online; }));
    const int before = checks;
    // Four more checks show that the timer keeps running and give a wrongly queued restart time to
    // change the interval.
    ASSERT_TRUE(processEventsUntil([&] { return checks > before + 3; }));
    EXPECT_EQ(controller.checkInterval(), 0.05) << "back online from offline, the interval stays";
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(announced.statuses(), (std::vector<ServerStatus>{ServerStatus::Online, ServerStatus::Connecting,
                                                               ServerStatus::Offline, ServerStatus::Online}));
}

TEST(ServerStatusController, StoppingWaitsForTheCheckInFlightAndStartsNoMore)
{
    testApplication();
    std::atomic<int> inFlight{0};
    std::atomic<int> checks{0};
    ServerStatusController controller([&] {
        ++inFlight;
        ++checks;
        // Far longer than the timer's 10 milliseconds, so stopping finds checks running and
        // probably others waiting in the pool.
        QThread::msleep(200);
        --inFlight;
        return true;
    });
    controller.monitorServerStatus(0.01);
    ASSERT_TRUE(processEventsUntil([&] { return inFlight > 0; }));
    controller.stopMonitoring();
    EXPECT_EQ(inFlight, 0);
    const int stoppedAt = checks;
    // A check left waiting in the pool would start during this pause and raise the count.
    QThread::msleep(100);
    EXPECT_EQ(checks, stoppedAt);
}

TEST(ServerStatusController, FollowsTheRealServerThroughTheService)
{
    testApplication();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    // Kept: a check still in flight when the test ends may announce once more.
    Announcements& announced = *new Announcements;
    ServerStatusController& controller = ServerStatusController::shared();
    controller.connectingStateInterval = 0.05;
    controller.standardTimeInterval = 0.1;
    controller.monitorServerStatus(controller.connectingStateInterval);
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Online; }, 20000));

    // Makes the status request fail while the servers keep running, so the outage can be ended
    // again below.
    ASSERT_TRUE(servers.server().control(R"({"faults":[{"kind":"drop-request","method":"Tavrin.Info.Alive"}]})"));
    // The limit is twice that of the other waits, since offline takes a whole run of failed
    // checks.
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Offline; }, 40000));
    ASSERT_TRUE(servers.server().control(R"({"clearFaults":true})"));
    ASSERT_TRUE(processEventsUntil([&] { return controller.currentConnectionState() == ServerStatus::Online; }, 20000));
    // A loaded computer may miss an answer before the fault too; the walk ends the same.
    const std::vector<ServerStatus> statuses = announced.statuses();
    // Four is the shortest walk: online, connecting, offline, online. It also makes stepping back
    // three from the end valid.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses.front(), ServerStatus::Online);
    EXPECT_EQ(std::vector<ServerStatus>(statuses.end() - 3, statuses.end()),
              (std::vector<ServerStatus>{ServerStatus::Connecting, ServerStatus::Offline, ServerStatus::Online}));
    // The shared controller outlives this test and its servers, so it is left with a timer that
    // fires only every 1000 seconds.
    controller.standardTimeInterval = 1000;
    controller.monitorServerStatus(1000);
    // The restart is queued; without this the fast timer would stay in place.
    QCoreApplication::processEvents();
}
