/*
 * Checks the choice of topic, the redirect address and both ways of showing help. What was opened
 * is read back from DefaultApplications, and what was counted from the event files on disk. The
 * online case needs a default route and is skipped without one, while the offline case starts this
 * same program again in a network namespace that has none. Both set up the display before they ask
 * for help.
 */
#include "HelpLauncher.h"

#include "DefaultApplications.h"
#include "FilePaths.h"
#include "LoginTestServers.h"
#include "PropertyList.h"
#include "RevulyticsHelper.h"
#include "TestApplication.h"
#include "XvfbServer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
// Opening addresses and files goes through xdg-open only on a real display.
void useXvfb()
{
    // The pointer is static and not deleted, so later calls share one display server. The
    // variables must be set before testApplication(), because Qt picks its platform plugin when
    // the application object is built.
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(800, 600);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

QStringList queuedEventNames()
{
    QStringList names;
    const QDir queue(*FilePaths::tavrinAppSupportDirectory() + QStringLiteral("/AnalyticsEvents"));
    for (const QString& file : queue.entryList(QDir::Files, QDir::Name)) {
        QFile event(queue.filePath(file));
        event.open(QIODevice::ReadOnly);
        // The first section drops everything up to the event key, and the second stops at the next
        // quote: {"event":"Accessed help"} gives Accessed help.
        names << QString::fromUtf8(event.readAll()).section(QStringLiteral("\"event\":\""), 1).section(u'"', 0, 0);
    }
    return names;
}
} // namespace

TEST(HelpLauncher, TheTopicFollowsHowTheServerLogsIn)
{
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    EXPECT_EQ(HelpLauncher::helpTopic(), QStringLiteral("making_first_recording_self_hosted"));
    // The login type changes while the server runs, so the second call must not repeat the first
    // answer.
    ASSERT_TRUE(servers.server().control(R"({"loginType":"browser"})"));
    EXPECT_EQ(HelpLauncher::helpTopic(), QStringLiteral("making_first_recording"));
}

TEST(HelpLauncher, TheRedirectNamesTopicVersionAndProductOrIsNothing)
{
    processScratch();
    installValues({{QStringLiteral("HelpRedirectHost"), QStringLiteral("help.example.invalid")}});
    EXPECT_EQ(HelpLauncher::redirect(QStringLiteral("batch_upload_supported_formats")),
              QUrl(QStringLiteral("http://help.example.invalid/redirect.asp?target=batch_upload_supported_formats"
                                  "&ver=1.0.0&lang=enu&os=na&product=tavrin")));
    EXPECT_EQ(HelpLauncher::redirect(QStringLiteral("two words")), std::nullopt);
    installValues({{QStringLiteral("HelpRedirectHost"), QString()}});
    EXPECT_EQ(HelpLauncher::redirect(QStringLiteral("portable_recorder_help")), std::nullopt) << "no host installed";
}

TEST(HelpLauncher, OnlineHelpOpensTheRedirectInTheBrowserAndIsCounted)
{
    if (!HelpLauncher::connectedToNetwork())
        GTEST_SKIP() << "this computer has no default route";
    useXvfb();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    DefaultApplications applications;
    HelpLauncher::showHelp();
    // The address is opened by another program, so the test runs the event loop until it has been
    // recorded.
    ASSERT_TRUE(processEventsUntil([&] { return !applications.opened().isEmpty(); }));
    EXPECT_EQ(applications.opened().first(),
              QStringLiteral("http://help.example.invalid/redirect.asp?target=making_first_recording_self_hosted"
                             "&ver=1.0.0&lang=enu&os=na&product=tavrin"));
    EXPECT_EQ(queuedEventNames(), QStringList{QStringLiteral("Accessed help")});
}

// Without a network the offline document opens. Run in a private network
// namespace, which has no route anywhere: the test runs itself there.
TEST(HelpLauncher, WithoutANetworkTheOfflineDocumentOpens)
{
    // The variable carries the setting and also marks the child process. Without it the test is
    // the parent and only starts children; with it the test goes on to the checks, which keeps it
    // from starting itself endlessly.
    const QByteArray sendUsageData = qgetenv("TAVRIN_TEST_SEND_USAGE_DATA");
    if (sendUsageData.isEmpty()) {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            GTEST_SKIP() << "no unshare";
        // Each setting gets a process of its own, so shared objects built under one cannot affect
        // the other.
        for (const char* allowed : {"true", "false"}) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TAVRIN_TEST_SEND_USAGE_DATA"), QString::fromLatin1(allowed));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            // With -r the user is mapped to root in a new user namespace, which lets -n create the
            // network namespace without real root rights. The filter limits the child to this one
            // test.
            child.start(QStringLiteral("unshare"),
                        {QStringLiteral("-rn"), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                         QStringLiteral("--gtest_filter=HelpLauncher.WithoutANetworkTheOfflineDocumentOpens")});
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0) << "sending allowed: " << allowed;
        }
        return;
    }
    // Stops here if the namespace does have a route, since showHelp() would then take the online
    // way.
    ASSERT_FALSE(HelpLauncher::connectedToNetwork());
    processScratch();
    const bool allowed = sendUsageData == "true";
    QDir().mkpath(FilePaths::controllerDirectory());
    // The setting is written before showHelp() asks whether data may be sent.
    PropertyList::write(FilePaths::controllerDirectory() + QStringLiteral("/Uploader.plist"),
                        QVariantMap{{QStringLiteral("sendUsageData"), allowed}});
    useXvfb();
    DefaultApplications applications;
    ASSERT_FALSE(HelpLauncher::offlineHelpPath().isEmpty());
    HelpLauncher::showHelp();
    ASSERT_TRUE(processEventsUntil([&] { return !applications.opened().isEmpty(); }));
    EXPECT_TRUE(applications.opened().first().endsWith(QStringLiteral("/TavrinHelpOffline.pdf")))
        << applications.opened().first().toStdString();
    // The document opens under both settings; only the queued event depends on the permission.
    EXPECT_EQ(queuedEventNames(), allowed ? QStringList{QStringLiteral("Accessed help")} : QStringList());
}
