// A recording's road from review to the development server, in this process
// on a private X display: the real uploader service in front of the
// server, a notification server on the session bus that logs every call,
// and a stub browser that logs every address it is handed.
#include "DefaultApplications.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "NotificationCenter.h"
#include "SecretServiceSession.h"
#include "SubmitNotificationController.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "UploaderProviderFactory.h"
#include "XvfbServer.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>

namespace {

void useXvfb()
{
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1280, 900);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

QByteArray md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// What the development server holds of one presentation.
struct Arrival {
    QJsonObject metadata;
    // md5 of each complete file by its type and sequence, e.g. "13/0".
    QMap<QString, QByteArray> files;
    int incomplete = 0;
};

class SubmissionRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The one session bus of the process carries both the keyring the
        // login stores the password in and the notification server.
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")) || !QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            GTEST_SKIP() << "python3 or xdg-open is not installed";
        useXvfb();
        // Playback runs silent rather than on the desktop's sound server.
        qputenv("PULSE_SERVER", QFile::encodeName(processScratch().filePath(QStringLiteral("no-sound-server"))));
        ASSERT_TRUE(m_servers.isRunning());
        m_browser = std::make_unique<DefaultApplications>();
        startNotificationServer();
        LoginManager::shared().setLoggedInPresenter(nullptr);
    }

    void TearDown() override
    {
        if (m_notifications.state() != QProcess::NotRunning) {
            m_notifications.terminate();
            m_notifications.waitForFinished();
        }
    }

    void startNotificationServer()
    {
        m_notifications.start(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                               QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                               QStringLiteral(R"({"capabilities": "body actions sound"})"), QStringLiteral("-l"),
                               notificationLog()});
        ASSERT_TRUE(m_notifications.waitForStarted());
        ASSERT_TRUE(processEventsUntil([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications"));
        })) << "dbusmock did not start (python3-dbusmock)";
    }

    QString notificationLog() const { return processScratch().filePath(QStringLiteral("notifications.log")); }

    QStringList notifyCalls() const
    {
        QFile file(notificationLog());
        file.open(QIODevice::ReadOnly);
        QStringList calls;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (line.contains(QLatin1String(" Notify ")))
                calls << line;
        return calls;
    }

    static void logInAsDemo()
    {
        std::optional<TavrinError> error;
        LoginManager::shared().setLoggedInPresenter(LoginManager::shared().loginProvider().loginWithUsername(
            QStringLiteral("demo"), QStringLiteral("demo"), false, &error));
        ASSERT_TRUE(LoginManager::shared().loggedInPresenter());
        NotificationCenter::defaultCenter().post(loginNotification);
    }

    // Seconds of the capture engine's synthetic screen with sound and its
    // camera beside it, recorded into the Capturing folder as the recorder
    // records one segment.
    TavrinPresentationPtr recording(int seconds)
    {
        QDir().mkpath(FilePaths::capturingDirectory());
        const QString screen = FilePaths::capturingDirectory() + QStringLiteral("/road.mp4");
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(TAVRIN_PLOX_TOOL),
                   {QStringLiteral("record"), QStringLiteral("--seconds"), QString::number(seconds),
                    QStringLiteral("--camera"), QStringLiteral("--unpaced"), screen});
        EXPECT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << "plox-tool record";
        QFile::remove(screen + QStringLiteral(".bif"));
        const QString camera = FilePaths::capturingDirectory() + QStringLiteral("/road-camera.mp4");
        QFile::remove(camera + QStringLiteral(".bif"));

        auto presentation = TavrinPresentation::create();
        presentation->setStartTime(QDateTime::currentDateTime());
        auto screenFile = TavrinVideoFile::create(screen, TavrinFileTypeScreen, 0);
        auto cameraFile = TavrinVideoFile::create(camera, TavrinFileTypeCamera, 0);
        screenFile->refreshVideoPropertiesFromMovie();
        cameraFile->refreshVideoPropertiesFromMovie();
        presentation->insertFile(screenFile, 0);
        presentation->insertFile(cameraFile, 0);
        m_sent = {{QStringLiteral("0/0"), md5Of(screen)}, {QStringLiteral("13/0"), md5Of(camera)}};
        return presentation;
    }

    // The presentation the server holds under this title, once it has one.
    Arrival arrival(const QString& title) const
    {
        const QJsonObject state = readJson(m_servers.server().statePath() + QStringLiteral("/presentations.json"));
        Arrival found;
        QString id;
        for (const QJsonValue& presentation : state[QStringLiteral("presentations")].toArray()) {
            const QJsonObject metadata = presentation[QStringLiteral("metadata")].toObject();
            if (metadata[QStringLiteral("presentationTitle")].toString() == title) {
                id = presentation[QStringLiteral("id")].toString();
                found.metadata = metadata;
            }
        }
        for (const QJsonValue& value : state[QStringLiteral("files")].toArray()) {
            const QJsonObject file = value.toObject();
            if (id.isEmpty() || file[QStringLiteral("presentationId")].toString() != id)
                continue;
            const QString data = m_servers.server().statePath() + QStringLiteral("/files/")
                                 + file[QStringLiteral("id")].toString();
            if (QFileInfo(data).size() < file[QStringLiteral("size")].toInteger()) {
                ++found.incomplete;
                continue;
            }
            found.files.insert(QStringLiteral("%1/%2").arg(file[QStringLiteral("type")].toInt())
                                   .arg(file[QStringLiteral("sequence")].toInt()),
                               md5Of(data));
        }
        return found;
    }

    // Waits until every file sent is on the server whole.
    Arrival arrived(const QString& title, int milliseconds) const
    {
        Arrival found;
        processEventsUntil(
            [&] {
                found = arrival(title);
                return found.incomplete == 0 && found.files.size() >= m_sent.size();
            },
            milliseconds);
        return found;
    }

    // Hands the presentation to the uploader service as the logged-in presenter.
    static bool submit(TavrinPresentation& presentation)
    {
        std::atomic<int> completions = 0;
        std::atomic<bool> accepted = false;
        UploaderProviderFactory::presentationSubmission()->uploadPresentation(
            presentation, *LoginManager::shared().loggedInPresenter(), false,
            [&](bool success, const std::optional<TavrinError>&) {
                accepted = success;
                ++completions;
            });
        return processEventsUntil([&] { return completions == 1; }, 60000) && accepted;
    }

    bool browserOpened(int times) const
    {
        return processEventsUntil([&] { return m_browser->opened().size() >= times; }, 20000)
               && m_browser->opened().size() == times;
    }

    LoginTestServers m_servers;
    std::unique_ptr<DefaultApplications> m_browser;
    QProcess m_notifications;
    QMap<QString, QByteArray> m_sent;
};

TEST_F(SubmissionRoadTest, ATrimmedRecordingArrivesWholeAndItsLinkOpens)
{
    logInAsDemo();
    const TavrinPresentationPtr presentation = recording(4);
    presentation->setTitle(QStringLiteral("Road lecture"));
    presentation->setProfileId(QStringLiteral("101"));
    presentation->setStartTrimTime(1000);
    presentation->setEndTrimTime(3000);

    ASSERT_TRUE(submit(*presentation));
    SubmitNotificationController::presentationWasSubmitted(*presentation);

    const Arrival found = arrived(QStringLiteral("Road lecture"), 30000);
    EXPECT_EQ(found.files, m_sent);
    EXPECT_EQ(found.metadata[QStringLiteral("startTrimPoint")].toString(), QStringLiteral("1000"));
    EXPECT_EQ(found.metadata[QStringLiteral("endTrimPoint")].toString(), QStringLiteral("3000"));

    ASSERT_TRUE(browserOpened(1));
    EXPECT_TRUE(m_browser->opened().first().startsWith(
        QStringLiteral("https://%1/presentations/").arg(m_servers.server().address())))
        << m_browser->opened().first().toStdString();
    ASSERT_TRUE(processEventsUntil([this] { return notifyCalls().size() == 1; }));
    EXPECT_TRUE(notifyCalls().first().contains(QLatin1String(
        R"("Halvorn Tavrin" "Your presentation was submitted to Halvorn Tavrin.  View your media" ["default",)")))
        << notifyCalls().first().toStdString();
}

// A server that stops answering: the recorder hears it is not connected,
// the service still takes the job, and the job goes up once the server
// answers again.
TEST_F(SubmissionRoadTest, AJobTakenWhileTheServerIsHeldArrivesAfterItsResume)
{
    logInAsDemo();
    const TavrinPresentationPtr presentation = recording(3);
    presentation->setTitle(QStringLiteral("Held lecture"));
    presentation->setProfileId(QStringLiteral("101"));
    m_servers.server().suspend();
    EXPECT_FALSE(UploaderProviderFactory::serverStatusProvider()->isConnected());
    ASSERT_TRUE(submit(*presentation));
    processEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(arrival(QStringLiteral("Held lecture")).files.isEmpty()) << "nothing reached the held server";
    m_servers.server().resume();

    const Arrival found = arrived(QStringLiteral("Held lecture"), 60000);
    EXPECT_EQ(found.files, m_sent);
}

} // namespace
