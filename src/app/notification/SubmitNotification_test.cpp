/*
 * Checks the way from the uploader's response file to the browser. The first fixture exercises
 * SubmitUrlListener alone against answer files in a temporary root: which start times match, which
 * files are read, and when the completion is called. The second runs SubmitNotificationController
 * with a private display, a private bus and a stub browser, and compares the logged notifications
 * with the addresses opened. Both write their answer before they submit or listen, except where a
 * late answer is the point of the test.
 */
#include "AnotherUser.h"
#include "DefaultApplications.h"
#include "FilePaths.h"
#include "LoggedWarnings.h"
#include "NotificationServer.h"
#include "PrivateSystemBus.h"
#include "SubmitNotificationController.h"
#include "SubmitUrlListener.h"
#include "TestApplication.h"
#include "UserNotificationController.h"
#include "XvfbServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <future>

using QVXCapture::testing::XvfbServer;

namespace {

// The presentation's start time, in UTC with milliseconds, as the recorder keeps it.
const QDateTime startTime(QDate(2026, 12, 17), QTime(15, 0, 0), Qt::UTC);

QString answerPath()
{
    return FilePaths::controllerDirectory() + QStringLiteral("/serverResponse.plist");
}

// A null startText or url leaves out that key altogether, which lets a test write an incomplete
// answer; cloud is written unconditionally and must not be null.
QByteArray answerText(const char* startText, const char* url, const char* cloud)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    if (startText)
        text += QByteArray("\t<key>presentationStartTime</key>\n\t<string>") + startText + "</string>\n";
    if (url)
        text += QByteArray("\t<key>presentationUrl</key>\n\t<string>") + url + "</string>\n";
    return text + QByteArray("\t<key>isHalvornCloud</key>\n\t<string>") + cloud + "</string>\n</dict>\n</plist>\n";
}

// The response file as the uploader service writes it.
void writeAnswer(const char* startText, const char* url = "https://media.example.org/watch/1",
                 const char* cloud = "false")
{
    QDir().mkpath(FilePaths::controllerDirectory());
    QFile file(answerPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(answerText(startText, url, cloud));
}

// Points HALVORN_ROOT at a temporary folder of the test's own, so that answer files of different
// tests do not meet.
class SubmitUrlListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("HALVORN_ROOT", m_root.path().toUtf8().constData(), 1);
        // Far from UTC and with a language of its own: neither may change how the answer is read.
        setenv("TZ", "Asia/Tokyo", 1);
        setenv("LANG", "de_DE.UTF-8", 1);
        // Makes the C library take up the TZ set above.
        tzset();
    }

    struct Found {
        QString url;
        bool cloud = false;
    };

    // What the listener's completion got, or nothing within its 5 s.
    static std::optional<Found> listen(const QDateTime& start)
    {
        // Shared with the completion, because the worker may still hold the listener when this
        // function gives up and returns; a promise on the stack would be gone by then.
        auto promise = std::make_shared<std::promise<Found>>();
        std::future<Found> found = promise->get_future();
        const auto listener = SubmitUrlListener::create(start);
        listener->completion = [promise](const QString& url, bool cloud) { promise->set_value({url, cloud}); };
        listener->startListening();
        // Two seconds more than the listener's own deadline, so running out here means that the
        // completion was not called, not that it was about to be.
        if (found.wait_for(std::chrono::seconds(7)) != std::future_status::ready)
            return std::nullopt;
        return found.get();
    }

    QTemporaryDir m_root;
};

TEST_F(SubmitUrlListenerTest, OnlyAnAnswerWithinASecondOfTheStartIsOurs)
{
    struct Case {
        int startMilliseconds;
        const char* answered;
        bool ours;
    };
    const Case cases[] = {
        {0, "2026-12-17 15:00:00 +0000", true},
        {100, "2026-12-17 15:00:01 +0000", true},   // 0.9 s after
        {0, "2026-12-17 15:00:01 +0000", false},    // 1.0 s after
        {0, "2026-12-17 14:59:59 +0000", false},    // 1.0 s before
        {0, "2026-12-17 16:00:00 +0100", true},     // the same instant in another zone
        {0, "2026-12-17 14:59:50 +0000", false},    // an earlier submission's
        {0, "2026-12-17T15:00:00Z", false},
        {0, "", false},
    };
    // tryToGetUrl is called directly, so no case waits for a worker. The file holds whole seconds
    // while the start has milliseconds: a start of 15:00:00.100 and an answer of 15:00:01 are 900
    // ms apart and match, but from 15:00:00.000 the distance is exactly 1000 ms, which the
    // listener already refuses.
    for (const Case& c : cases) {
        writeAnswer(c.answered);
        const auto listener = SubmitUrlListener::create(startTime.addMSecs(c.startMilliseconds));
        EXPECT_EQ(listener->tryToGetUrl().has_value(), c.ours) << c.answered << " for +" << c.startMilliseconds;
    }
    writeAnswer(nullptr);
    EXPECT_FALSE(SubmitUrlListener::create(startTime)->tryToGetUrl().has_value()) << "no start time";
    QFile::remove(answerPath());
    EXPECT_FALSE(SubmitUrlListener::create(startTime)->tryToGetUrl().has_value()) << "no file";
}

// A member of the recording group may put files into the Controller folder:
// only the answer the service wrote, owned by the folder's owner and writable
// by nobody else, is read.
TEST_F(SubmitUrlListenerTest, OnlyTheServicesOwnAnswerIsRead)
{
    SKIP_UNLESS_ANOTHER_USER_CAN_ACT();
    const QString elsewhere = m_root.filePath(QStringLiteral("answer.plist"));
    // Puts a fresh answer in place, written by this user or by another one. The start time matches
    // either way, so the time check cannot be what refuses it.
    const auto plant = [&](bool asAnotherUser) {
        // Writing into an existing file would keep its old owner, so the file has to be created
        // anew.
        QFile::remove(answerPath());
        if (!asAnotherUser) {
            writeAnswer("2026-12-17 15:00:00 +0000");
            return;
        }
        // Reachable for the other user, as the group makes the folder for a member.
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0711);
        ::chmod(QFile::encodeName(FilePaths::controllerDirectory()).constData(), 0777);
        ASSERT_TRUE(AnotherUser::writeFile(answerPath(), answerText("2026-12-17 15:00:00 +0000", "file:///home", "false")));
    };
    const struct {
        const char* name;
        std::function<void()> make;
        bool read;
    } cases[] = {
        {"the service's own", [&] { plant(false); }, true},
        {"another user's", [&] { plant(true); }, false},
        {"writable by the group",
         [&] {
             plant(false);
             QFile::setPermissions(answerPath(), QFile::permissions(answerPath()) | QFile::WriteGroup);
         },
         false},
        {"writable by others",
         [&] {
             plant(false);
             QFile::setPermissions(answerPath(), QFile::permissions(answerPath()) | QFile::WriteOther);
         },
         false},
        {"a link to a file of the service's",
         [&] {
             // The link's target is an answer that was acceptable in its place a moment ago; what
             // changes is that the path now names a link.
             plant(false);
             QFile::rename(answerPath(), elsewhere);
             QFile::link(elsewhere, answerPath());
         },
         false},
    };
    QDir().mkpath(FilePaths::controllerDirectory());
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(SubmitUrlListener::create(startTime)->tryToGetUrl().has_value(), c.read) << c.name;
        QFile::remove(elsewhere);
    }
}

TEST_F(SubmitUrlListenerTest, AnEarlierAnswerIsPassedOverAndTheLaterOneFound)
{
    writeAnswer("2026-12-17 14:59:50 +0000", "https://media.example.org/watch/earlier");
    // The first answer is 10 s off. With a poll every 0.25 s the listener passes over it about
    // eight times before the right one lands after 2 s, well inside the 5 s.
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        writeAnswer("2026-12-17 15:00:00 +0000", "https://media.example.org/watch/ours");
    });
    const std::optional<Found> found = listen(startTime);
    // Joined before the first assertion that can return, because destroying a thread that is still
    // joinable ends the program.
    later.join();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->url, QStringLiteral("https://media.example.org/watch/ours"));
}

TEST_F(SubmitUrlListenerTest, TheCloudFlagIsTrueInAnyLetterCaseAndAnythingElseIsFalse)
{
    for (const auto& [text, cloud] : {std::pair{"TRUE", true}, {"true", true}, {"yes", false}, {"false", false}}) {
        // Each text is matched after lower-casing, so "TRUE" becomes "true" and counts, while
        // "yes" stays something else and gives false.
        writeAnswer("2026-12-17 15:00:00 +0000", "https://media.example.org/watch/1", text);
        const std::optional<Found> found = listen(startTime);
        ASSERT_TRUE(found.has_value()) << text;
        EXPECT_EQ(found->cloud, cloud) << text;
    }
}

TEST_F(SubmitUrlListenerTest, AnAnswerWithoutAnAddressEndsTheListeningWithoutACall)
{
    // The start time matches, so polling stops at this answer; answerFound then sees no string for
    // the address and returns without the completion.
    writeAnswer("2026-12-17 15:00:00 +0000", nullptr);
    const auto listener = SubmitUrlListener::create(startTime);
    bool called = false;
    listener->completion = [&called](const QString&, bool) { called = true; };
    // The running flag is set before the worker starts, so the wait below cannot mistake a
    // listener that has not begun for one that has ended.
    listener->startListening();
    EXPECT_TRUE(processEventsUntil([&] { return !listener->listenerIsRunning(); }, 2000)) << "well before the 5 s";
    EXPECT_FALSE(called);
}

// Real windows on a private display, so that addresses reach the stub
// browser through xdg-open; a private session bus with or without a
// notification server that logs each call.
class SubmitNotificationTest : public ::testing::Test {
protected:
    // Prepares the environment from the outside in: folders, display, bus and browser come first
    // and the application last. A missing tool skips the test instead of failing it.
    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")) || !QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            GTEST_SKIP() << "python3 or xdg-open is not installed";
        for (const char* variable : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        m_xvfb = std::make_unique<XvfbServer>(320, 240);
        ASSERT_FALSE(m_xvfb->displayName().empty());
        setenv("DISPLAY", m_xvfb->displayName().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(m_bus.isRunning());
        // The session bus is looked up by this address on first use, so it must be set before
        // anything asks for QDBusConnection::sessionBus().
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_browser = std::make_unique<DefaultApplications>();
        // QApplication picks its platform and display when it is constructed, so those variables
        // have to be set by now.
        testApplication();
    }

    void TearDown() override
    {
        // The server goes before the bus it is connected to and the folder that holds its log.
        m_server.reset();
    }

    void startNotificationServer()
    {
        m_server = std::make_unique<NotificationServer>(m_root.filePath(QStringLiteral("notifications.log")));
        ASSERT_TRUE(m_server->isRunning()) << "dbusmock did not start (python3-dbusmock)";
    }

    QStringList notifyCalls() const { return m_server->notifyCalls(); }

    // The server tells of a click on the notification.
    static void click(uint identifier)
    {
        // Asking the mock to emit the signal makes it the sender, which matters because the
        // controller connects to ActionInvoked from that service name alone. The signature "us" is
        // an unsigned identifier and a string, the two arguments of actionInvoked.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        message << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("ActionInvoked")
             << QStringLiteral("us")
             << QVariantList{QVariant::fromValue(QDBusVariant(identifier)),
                             QVariant::fromValue(QDBusVariant(QStringLiteral("default")))};
        ASSERT_NE(QDBusConnection::sessionBus().call(message).type(), QDBusMessage::ErrorMessage);
    }

    static TavrinPresentationPtr presentation()
    {
        auto made = std::make_shared<TavrinPresentation>();
        made->setStartTime(startTime);
        return made;
    }

    // Waits up to 15 s for at least this many addresses, then demands the exact number, so a
    // surplus one that has already arrived fails as well.
    bool opened(int times) const
    {
        return processEventsUntil([&] { return m_browser->opened().size() >= times; }, 15000)
               && m_browser->opened().size() == times;
    }

    QTemporaryDir m_root;
    std::unique_ptr<XvfbServer> m_xvfb;
    PrivateSystemBus m_bus;
    std::unique_ptr<NotificationServer> m_server;
    std::unique_ptr<DefaultApplications> m_browser;
};

TEST_F(SubmitNotificationTest, TheLinkOpensAtOnceAndAgainOnAClick)
{
    startNotificationServer();
    writeAnswer("2026-12-17 15:00:00 +0000", "https://media.example.org/watch/42");
    SubmitNotificationController::presentationsWereSubmitted({presentation()});

    ASSERT_TRUE(opened(1));
    EXPECT_EQ(m_browser->opened(), QStringList{QStringLiteral("https://media.example.org/watch/42")});
    ASSERT_TRUE(processEventsUntil([this] { return notifyCalls().size() == 1; }));
    const QString call = notifyCalls().first();
    // The text ends inside the list of actions: a "default" entry there is what makes the
    // notification clickable.
    EXPECT_TRUE(call.contains(QLatin1String(
        R"("Halvorn Tavrin" "Your presentation was submitted to Halvorn Tavrin.  View your media" ["default",)")))
        << call.toStdString();
    EXPECT_TRUE(call.contains(QLatin1String("sound-name"))) << call.toStdString();

    const auto& records = UserNotificationController::shared().tavrinNotifications();
    // The call is logged before the controller has handled the server's reply. A click sent before
    // the identifier is stored would match no record and open nothing. The count of one also needs
    // a process in which nothing was sent earlier, as shared() keeps its records.
    ASSERT_TRUE(processEventsUntil([&] { return records.size() == 1 && records.first().userNotification; }));
    click(*records.first().userNotification);
    // The first address was opened by the submission itself, the second by actionInvoked.
    ASSERT_TRUE(opened(2));
    EXPECT_EQ(m_browser->opened().last(), QStringLiteral("https://media.example.org/watch/42"));
}

// The link comes from a file: any scheme but http and https would start
// whatever handler the desktop has for it.
TEST_F(SubmitNotificationTest, OnlyAWebLinkIsOpenedOrClickable)
{
    startNotificationServer();
    const char* links[] = {"file:///etc/passwd", "javascript:alert(1)", "x-halvorn-handler://run?x=1", "http:///nohost",
                           "https://media.example.org/watch/9"};
    for (const char* link : links) {
        writeAnswer("2026-12-17 15:00:00 +0000", link);
        const qsizetype before = notifyCalls().size();
        SubmitNotificationController::presentationWasSubmitted(*presentation());
        // Waiting for each notification before the next file is written keeps a listener from
        // reading the following link.
        ASSERT_TRUE(processEventsUntil([&] { return notifyCalls().size() == before + 1; })) << link;
        const bool web = QByteArray(link).startsWith("https:");
        EXPECT_EQ(notifyCalls().last().contains(QLatin1String(R"(View your media" ["default",)")), web)
            << notifyCalls().last().toStdString();
    }
    // Counted once after all five submissions, so a refused link that was opened along the way
    // would show up here.
    ASSERT_TRUE(opened(1));
    EXPECT_EQ(m_browser->opened(), QStringList{QStringLiteral("https://media.example.org/watch/9")});
}

TEST_F(SubmitNotificationTest, ABatchGetsOneNotificationWithoutAnAddress)
{
    startNotificationServer();
    // Neither three nor zero is the single case, so both take the batch path. No answer file is
    // written, as that path does not read one.
    for (const int count : {3, 0}) {
        QList<TavrinPresentationPtr> batch;
        for (int index = 0; index < count; ++index)
            batch << presentation();
        SubmitNotificationController::presentationsWereSubmitted(batch);
    }
    ASSERT_TRUE(processEventsUntil([this] { return notifyCalls().size() == 2; }));
    // The "[]" is an empty list of actions, so a click has nothing to invoke.
    for (const QString& call : notifyCalls())
        EXPECT_TRUE(call.contains(QLatin1String(
            R"("Halvorn Tavrin" "Your presentations were submitted to Halvorn Tavrin." [] )")))
            << call.toStdString();
    // The condition is never true, so this handles events for a full second and gives an unwanted
    // address time to reach the browser.
    processEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(m_browser->opened().isEmpty());
}

TEST_F(SubmitNotificationTest, WithoutANotificationServerTheLinkStillOpens)
{
    // Made before the submission, so that it is already collecting when the failure is logged.
    const LoggedWarnings warnings;
    writeAnswer("2026-12-17 15:00:00 +0000", "https://media.example.org/watch/7");
    SubmitNotificationController::presentationWasSubmitted(*presentation());
    ASSERT_TRUE(opened(1));
    EXPECT_EQ(m_browser->opened(), QStringList{QStringLiteral("https://media.example.org/watch/7")});
    // The error arrives as a later reply from the bus, possibly after the browser has opened, and
    // so has to be waited for.
    EXPECT_TRUE(processEventsUntil([&] {
        return warnings.messages().join(u'\n').contains(QLatin1String("The notification could not be shown"));
    })) << warnings.messages().join(u'\n').toStdString();
}

} // namespace
