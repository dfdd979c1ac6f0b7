/*
 * Runs the notifications against a fake logind on a private bus, so no test depends on the
 * machine's own sleep or login state. The fake and the tested object use separate named
 * connections and exchange real D-Bus messages. Since answers arrive asynchronously, the tests
 * spin the event loop until a condition holds before they go on.
 */
#include "WorkspaceNotifications.h"

#include "FakeLogind.h"
#include "LoggedWarnings.h"
#include "PrivateSystemBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Creates the one application object on first use and leaves it for the whole run. The arguments
// are static because QCoreApplication keeps a reference to argc and needs argv to stay valid.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "recording_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Processes events for up to ten seconds and returns early once the condition holds. The final
// check decides the result, so a condition met in the last round still counts.
bool waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Lets queued bus traffic arrive, for checks that something did not happen.
void settle()
{
    const QDeadlineTimer deadline(300);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Records the signals by name in order of arrival. The lambdas capture this object without a
// context, so it must not be moved, and must still exist whenever a signal is emitted.
struct Received {
    QStringList events;
    void follow(WorkspaceNotifications& notifications)
    {
        QObject::connect(&notifications, &WorkspaceNotifications::willSleep, [this] { events << "willSleep"; });
        QObject::connect(&notifications, &WorkspaceNotifications::didWake, [this] { events << "didWake"; });
        QObject::connect(&notifications, &WorkspaceNotifications::sessionDidResignActive,
                         [this] { events << "resignActive"; });
        QObject::connect(&notifications, &WorkspaceNotifications::sessionDidBecomeActive,
                         [this] { events << "becomeActive"; });
    }
};

class WorkspaceNotificationsTest : public ::testing::Test {
protected:
    // Without an application object the event loop calls would do nothing, and without a bus the
    // tests would have nothing to talk to.
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(m_bus.isRunning());
    }

    PrivateSystemBus m_bus;
};

TEST_F(WorkspaceNotificationsTest, SleepIsAnnouncedAndWaitsForTheReceiversOnlyUntilTheyHaveRun)
{
    FakeLogind logind(m_bus.connect("logind"), "7");
    ASSERT_TRUE(logind.isRegistered());
    WorkspaceNotifications notifications(m_bus.connect("recorder-sleep"), "7");
    Received received;
    received.follow(notifications);
    // The lock is requested asynchronously, so sleep may be announced only once the fake has
    // handed it out.
    ASSERT_TRUE(waitUntil([&] { return logind.heldSleepLocks() == 1; }));

    // Starts at a value no count can have, so a signal that never came cannot look like zero
    // locks.
    int locksWhileSleepIsAnnounced = -1;
    QObject::connect(&notifications, &WorkspaceNotifications::willSleep,
                     [&] { locksWhileSleepIsAnnounced = logind.heldSleepLocks(); });
    logind.sleep(true);
    ASSERT_TRUE(waitUntil([&] { return logind.heldSleepLocks() == 0; }));
    // Read inside the receiver: the lock must still be held while willSleep is being delivered,
    // and gone only afterwards.
    EXPECT_EQ(locksWhileSleepIsAnnounced, 1);
    EXPECT_EQ(received.events, QStringList{"willSleep"});

    logind.sleep(false);
    ASSERT_TRUE(waitUntil([&] { return received.events.size() == 2; }));
    EXPECT_EQ(received.events, (QStringList{"willSleep", "didWake"}));
    // The lock is requested after didWake is emitted, so it needs a wait of its own. The released
    // first lock no longer counts, which makes the total 1 again.
    EXPECT_TRUE(waitUntil([&] { return logind.heldSleepLocks() == 1; }));
}

TEST_F(WorkspaceNotificationsTest, SessionSwitchesFollowTheSessionsActiveProperty)
{
    FakeLogind logind(m_bus.connect("logind"), "7");
    WorkspaceNotifications notifications(m_bus.connect("recorder-session"), "7");
    Received received;
    received.follow(notifications);
    // A switch sent before the subscription is in place would be missed, and the wait below would
    // run out.
    ASSERT_TRUE(waitUntil([&] { return notifications.isWatchingSession(); }));

    logind.session().setActive(false);
    logind.session().setActive(true);
    ASSERT_TRUE(waitUntil([&] { return received.events.size() == 2; }));
    EXPECT_EQ(received.events, (QStringList{"resignActive", "becomeActive"}));
}

TEST_F(WorkspaceNotificationsTest, EachMissingPieceIsSaidInOneLogLine)
{
    // A null busAddress means the private bus; logged is a part of the one warning that is
    // expected.
    struct Case {
        const char* name;
        bool withLogind;
        const char* busAddress;
        const char* sessionID;
        const char* logged;
    };
    const Case cases[] = {
        {"no bus", false, "unix:path=/nonexistent/bus", "7", "No system bus"},
        {"no logind", false, nullptr, "7", "logind is not on the system bus"},
        {"no session variable", true, nullptr, "", "XDG_SESSION_ID is not set"},
        {"unknown session", true, nullptr, "8", "logind does not know this login session"},
    };
    // In the last case the fake knows session 7 and is asked for 8, so it answers GetSession with
    // an error. The sleep lock is still granted there, which leaves a single warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeLogind> logind;
        if (c.withLogind)
            logind = std::make_unique<FakeLogind>(m_bus.connect("logind"), "7");
        const QDBusConnection bus = c.busAddress ? QDBusConnection::connectToBus(c.busAddress, c.name)
                                                 : m_bus.connect(c.name);
        // Declared outside the block below so that it can still be examined after the log has been
        // collected.
        std::unique_ptr<WorkspaceNotifications> notifications;
        QStringList warnings;
        {
            const LoggedWarnings logged;
            notifications = std::make_unique<WorkspaceNotifications>(bus, c.sessionID);
            // A loaded machine may take longer than the settling time to answer.
            waitUntil([&] { return !logged.messages().isEmpty(); });
            // The wait above ends at the first warning; this extra time gives a second, unwanted
            // one the chance to appear.
            settle();
            warnings = logged.messages();
        }
        // Fatal, because first() below needs a non-empty list; the warnings themselves are printed
        // on failure.
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings.first().contains(c.logged)) << warnings.first().toStdString();
        EXPECT_FALSE(notifications->isWatchingSession());
        // Connections opened by address stay registered under their name until they are closed by
        // that name.
        if (c.busAddress)
            QDBusConnection::disconnectFromBus(c.name);
    }
}

} // namespace
