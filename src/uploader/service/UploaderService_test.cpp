#include "ControllerFiles.h"
#include "DevServerProcess.h"
#include "FilePaths.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "InstallationLayout.h"
#include "IpcClient.h"
#include "IpcErrorValue.h"
#include "IpcMessage.h"
#include "IpcSocket.h"
#include "JobHandle.h"
#include "PropertyList.h"
#include "UploaderConfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {
namespace Op = HalvornTavrinUploaderProtocol;
using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4093) & 0xff);
    return bytes;
}

// The uploader program, started on demand by systemd-socket-activate the way
// the socket unit starts it, against one development server for the suite.
class UploaderServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new DevServerProcess(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning());
        for (const char* name : {"HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"})
            qputenv(name, m_root.path().toUtf8());
        ASSERT_TRUE(s_server->control(R"({"clearFaults": true, "clearUploaderActions": true, "endpoints": []})"));
        InstallationLayout::build({{QStringLiteral("SslCertificateAuthorityFile"), s_server->certificatePath()}},
                                  {InstallationLayout::testProgram()});
        writeConfiguration({});
    }

    void TearDown() override
    {
        if (m_service.state() != QProcess::NotRunning) {
            m_service.kill();
            m_service.waitForFinished();
        }
    }

    void writeConfiguration(const QVariantMap& overrides)
    {
        QVariantMap values{{QStringLiteral("defaultServer"), s_server->address()},
                           {QStringLiteral("apiKey"), QString::fromLatin1(DevServerProcess::kApiKey)},
                           {QStringLiteral("UploaderVersion"), QStringLiteral("1.0.0")},
                           {QStringLiteral("PauseBetweenUploads"), 1},
                           {QStringLiteral("ServiceTurnSeconds"), 2},
                           {QStringLiteral("DefaultChunkSize"), 200000},
                           {QStringLiteral("MaxChunkSize"), 400000}};
        values.insert(overrides);
        QDir().mkpath(FilePaths::controllerDirectory());
        ASSERT_TRUE(PropertyList::write(UploaderConfiguration::configurationPath(), values));
    }

    void trustOnly(const QString& executable)
    {
        InstallationLayout::writeTrustedClients(m_root.filePath(QStringLiteral("etc/halvorn-recorder/trusted-clients")),
                                                {executable});
    }

    // Listens on the service's socket and starts the program at the first connection.
    void activateOnDemand()
    {
        if (m_service.state() != QProcess::NotRunning)
            return;
        QFile::remove(FilePaths::uploaderSocketPath());
        QDir().mkpath(QFileInfo(FilePaths::uploaderSocketPath()).absolutePath());
        m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_service.start(QStringLiteral("systemd-socket-activate"),
                        {QStringLiteral("-l"), FilePaths::uploaderSocketPath(), QStringLiteral("-E"),
                         QStringLiteral("HALVORN_ROOT"), QStringLiteral("-E"), QStringLiteral("XDG_DATA_HOME"),
                         QStringLiteral("-E"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("-E"),
                         QStringLiteral("HOME"), QStringLiteral(TAVRIN_UPLOADER_PROGRAM)});
        ASSERT_TRUE(m_service.waitForStarted());
        ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(FilePaths::uploaderSocketPath()); }));
    }

    std::optional<QVariantList> call(const char* operation, const QVariantList& arguments = {})
    {
        activateOnDemand();
        // The activation tool starts the program once: one ending after an idle turn is started afresh.
        if (!IpcSocket::connectTo(FilePaths::uploaderSocketPath())) {
            m_service.waitForFinished(10000);
            activateOnDemand();
        }
        auto reply = IpcClient(FilePaths::uploaderSocketPath()).call(QString::fromLatin1(operation), arguments);
        // A call that reached the socket's queue just as the service ended its
        // idle turn was never taken; socket activation would hand it to the
        // next start, which this tool does not make, so it is made here.
        if (!reply && m_service.waitForFinished(10000)) {
            activateOnDemand();
            reply = IpcClient(FilePaths::uploaderSocketPath()).call(QString::fromLatin1(operation), arguments);
        }
        return reply;
    }

    QString logIn()
    {
        const auto reply = call(Op::newTavrinAuthenticateUser, {QStringLiteral("demo"), QStringLiteral("demo")});
        EXPECT_TRUE(reply && reply->size() == 2);
        return reply ? reply->value(0).toMap().value(QStringLiteral("authCode")).toString() : QString();
    }

    QString captured(const QString& name, const QByteArray& content)
    {
        const QString path = FilePaths::capturingDirectory() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    std::optional<QVariantList> upload(const QString& path, const QVariantMap& attributes)
    {
        const QVariantMap file{{QStringLiteral("path"), path},
                               {QStringLiteral("type"), 0},
                               {QStringLiteral("order"), 1},
                               {QStringLiteral("fileWidth"), 1280},
                               {QStringLiteral("fileHeight"), 720},
                               {QStringLiteral("fileDuration"), 1000}};
        return call(Op::newTavrinUploadFiles, {QVariantList{file}, attributes});
    }

    QVariantMap userAttributes(const QString& authCode)
    {
        return {{QStringLiteral("authCode"), authCode},
                {QStringLiteral("version"), QStringLiteral("2.0.0")},
                {QStringLiteral("profileId"), QStringLiteral("-1")},
                {QStringLiteral("metadata"),
                 QVariantMap{{QStringLiteral("presentationStartTime"), QStringLiteral("2026-12-17 05:00:00 +0000")},
                             {QStringLiteral("presentationName"), QStringLiteral("Lecture")}}}};
    }

    static QStringList jobsIn(const QString& folder)
    {
        QStringList jobs;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("upload*.xml")}, QDir::Files))
            jobs.append(folder + u'/' + name);
        return jobs;
    }

    static QString queueFolder() { return FilePaths::queuedDirectory(); }
    static QString finishedFolder() { return FilePaths::uploaderDirectory() + QStringLiteral("/Finished"); }

    // The server's copy of the only job's file, once the job knows its identifier.
    static QString serverCopyOfJobFile()
    {
        const QStringList jobs = jobsIn(queueFolder()) + jobsIn(finishedFolder());
        if (jobs.size() != 1)
            return {};
        const QString fileId = JobHandle(jobs.first(), false).getFileInfo(0).fileId();
        return fileId.isEmpty() ? QString() : s_server->statePath() + QStringLiteral("/files/") + fileId;
    }

    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool serviceEndsByItself() { return m_service.waitForFinished(60000) && m_service.exitCode() == 0; }

    static DevServerProcess* s_server;
    QTemporaryDir m_root;
    QProcess m_service;
};

DevServerProcess* UploaderServiceTest::s_server = nullptr;

} // namespace

TEST_F(UploaderServiceTest, HandedOverFileArrivesWholeAndIsDeletedWhenTheServerSaysSo)
{
    const QString authCode = logIn();
    ASSERT_FALSE(authCode.isEmpty());
    const QByteArray content = patterned(3'000'123);
    const QString source = captured(QStringLiteral("screen.mp4"), content);

    const auto reply = upload(source, userAttributes(authCode));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), true);
    EXPECT_FALSE(IpcErrorValue::toError(reply->value(1)));
    EXPECT_FALSE(QFile::exists(source));

    const auto response = PropertyList::readDictionary(ControllerFiles::serverResponsePath());
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->value(QStringLiteral("presentationUrl")).toString().isEmpty());
    EXPECT_EQ(response->value(QStringLiteral("presentationStartTime")), QStringLiteral("2026-12-17 05:00:00 +0000"));

    QString serverCopy;
    ASSERT_TRUE(waitUntil([&] {
        if (serverCopy.isEmpty())
            serverCopy = serverCopyOfJobFile();
        return jobsIn(queueFolder()).isEmpty() && jobsIn(finishedFolder()).size() == 1;
    }));
    ASSERT_FALSE(serverCopy.isEmpty());
    EXPECT_EQ(contentOf(serverCopy), content);
    EXPECT_TRUE(serviceEndsByItself());

    // Started again by the next connection, its finished-jobs check hears "DeleteIt" and removes everything.
    ASSERT_TRUE(call(Op::baseUrl));
    EXPECT_TRUE(waitUntil([&] {
        return jobsIn(finishedFolder()).isEmpty() && QDir(FilePaths::recordingsDirectory()).isEmpty();
    }));
}

TEST_F(UploaderServiceTest, UploadResumesAfterTheServiceIsKilled)
{
    struct Case {
        const char* name;
        int stalledChunk;
    };
    const Case cases[] = {{"before the first chunk", 1}, {"in the middle", 6}};
    for (const Case& c : cases) {
        const QString authCode = logIn();
        const QByteArray content = patterned(4'000'000 + c.stalledChunk);
        ASSERT_TRUE(s_server->control(QStringLiteral(R"({"faults":[{"kind":"stall","method":"Tavrin.File.AppendData",
            "seconds":3,"nth":%1}]})").arg(c.stalledChunk).toUtf8()));
        const auto reply = upload(captured(QStringLiteral("big.mp4"), content), userAttributes(authCode));
        ASSERT_TRUE(reply && reply->value(0) == true) << c.name;

        QString serverCopy;
        ASSERT_TRUE(waitUntil([&] { return !(serverCopy = serverCopyOfJobFile()).isEmpty(); })) << c.name;
        const qint64 expectedHeld = qint64(c.stalledChunk - 1) * 200000;
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(serverCopy).size() >= expectedHeld; })) << c.name;
        ::kill(pid_t(m_service.processId()), SIGKILL);
        m_service.waitForFinished();

        ASSERT_TRUE(s_server->control(R"({"clearFaults": true})"));
        ASSERT_TRUE(call(Op::baseUrl)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return jobsIn(queueFolder()).isEmpty(); })) << c.name;
        EXPECT_EQ(jobsIn(finishedFolder()).size(), 1) << c.name;
        EXPECT_EQ(contentOf(serverCopy), content) << c.name;
        m_service.kill();
        m_service.waitForFinished();
        for (const QString& job : jobsIn(finishedFolder()))
            QFile::remove(job);
    }
}

TEST_F(UploaderServiceTest, TransferRecoversFromServerFaults)
{
    const char* faults[] = {
        R"({"kind":"error","method":"Tavrin.File.AppendData","code":500,"nth":2})",
        R"({"kind":"drop-request","method":"Tavrin.File.AppendData","nth":3})",
        R"({"kind":"drop-answer","method":"Tavrin.File.AppendData","bytes":10,"nth":2})",
    };
    for (const char* fault : faults) {
        const QString authCode = logIn();
        ASSERT_TRUE(s_server->control(QByteArray(R"({"clearFaults": true, "faults":[)") + fault + "]}"));
        const QByteArray content = patterned(1'000'000);
        const auto reply = upload(captured(QStringLiteral("faulty.mp4"), content), userAttributes(authCode));
        ASSERT_TRUE(reply && reply->value(0) == true) << fault;
        QString serverCopy;
        ASSERT_TRUE(waitUntil([&] {
            if (serverCopy.isEmpty())
                serverCopy = serverCopyOfJobFile();
            return jobsIn(queueFolder()).isEmpty() && jobsIn(finishedFolder()).size() == 1;
        })) << fault;
        EXPECT_EQ(contentOf(serverCopy), content) << fault;
        QFile::remove(jobsIn(finishedFolder()).value(0));
    }
}

TEST_F(UploaderServiceTest, LoginsDuringAnUploadLeaveTheUploadsAuthorisationAlone)
{
    // A chunk that fails here is tried again only after this pause, far beyond the wait below.
    writeConfiguration({{QStringLiteral("PauseBetweenUploads"), 600}});
    const QString authCode = logIn();
    ASSERT_FALSE(authCode.isEmpty());
    // The second chunk waits at the server, so that logins surely fall between the upload's calls.
    ASSERT_TRUE(s_server->control(
        R"({"faults":[{"kind":"stall","method":"Tavrin.File.AppendData","seconds":2,"nth":2}]})"));
    const QByteArray content = patterned(2'000'000);
    const auto reply = upload(captured(QStringLiteral("lecture.mp4"), content), userAttributes(authCode));
    ASSERT_TRUE(reply && reply->value(0) == true);

    // Every refused login clears the code its client keeps; good logins hand out other codes.
    const QVariantList refusedLogin{QStringLiteral("demo"), QStringLiteral("wrong password")};
    QString serverCopy;
    int logins = 0;
    ASSERT_TRUE(waitUntil([&] {
        const auto answer = call(Op::newTavrinAuthenticateUser, refusedLogin);
        EXPECT_TRUE(answer && IpcErrorValue::toError(answer->value(1)));
        EXPECT_NE(logIn(), authCode);
        ++logins;
        if (serverCopy.isEmpty())
            serverCopy = serverCopyOfJobFile();
        return jobsIn(queueFolder()).isEmpty() && jobsIn(finishedFolder()).size() == 1;
    }));
    EXPECT_GT(logins, 2);
    EXPECT_EQ(contentOf(serverCopy), content);
}

TEST_F(UploaderServiceTest, UploadCallsWithoutIdentityOrWithForeignFilesAreRefused)
{
    const QString outsideFolder = m_root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(outsideFolder);
    QFile(outsideFolder + QStringLiteral("/secret.mp4")).open(QIODevice::WriteOnly);
    QFile::link(outsideFolder + QStringLiteral("/secret.mp4"), FilePaths::capturingDirectory() + QStringLiteral("/link.mp4"));
    const QString inside = captured(QStringLiteral("ok.mp4"), "bytes");

    struct Case {
        const char* name;
        QString path;
        QVariantMap attributes;
        qint64 code;
    };
    const QVariantMap guest{{QStringLiteral("presenterName"), QStringLiteral("Guest")}};
    const QVariantMap nobody{{QStringLiteral("authCode"), QString()}, {QStringLiteral("presenterName"), QString()}};
    const Case cases[] = {
        {"no code and no guest name", inside, nobody, 2},
        {"outside the hand-over folders", outsideFolder + QStringLiteral("/secret.mp4"), guest, 3},
        {"dot-dot out of Capturing", FilePaths::capturingDirectory() + QStringLiteral("/../../../../elsewhere/secret.mp4"),
         guest, 3},
        {"symbolic link in Capturing", FilePaths::capturingDirectory() + QStringLiteral("/link.mp4"), guest, 3},
        {"a folder, not a file", FilePaths::capturingDirectory(), guest, 3},
        {"relative path", QStringLiteral("ok.mp4"), guest, 3},
    };
    for (const Case& c : cases) {
        const auto reply = upload(c.path, c.attributes);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->value(0), false) << c.name;
        const std::optional<TavrinError> error = IpcErrorValue::toError(reply->value(1));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
    }
    EXPECT_TRUE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outsideFolder + QStringLiteral("/secret.mp4")));
    EXPECT_TRUE(jobsIn(queueFolder()).isEmpty());
}

TEST_F(UploaderServiceTest, UntrustedPeersAndMalformedMessagesAreRefused)
{
    ASSERT_TRUE(call(Op::baseUrl));
    const std::vector<std::pair<const char*, QByteArray>> malformed = {
        {"oversized length", QByteArray::fromHex("ffffffff")},
        {"garbage", QByteArray::fromHex("00000004") + "junk"},
        {"wrong argument types", IpcMessage::call(QString::fromLatin1(Op::newTavrinUploadFiles), {1, 2}).toFrame().value()},
        {"unknown operation", IpcMessage::call(QStringLiteral("formatDisk"), {}).toFrame().value()},
    };
    for (const auto& [name, bytes] : malformed) {
        std::optional<IpcSocket> socket = IpcSocket::connectTo(FilePaths::uploaderSocketPath());
        ASSERT_TRUE(socket && socket->sendRaw(bytes)) << name;
        EXPECT_FALSE(socket->receive(std::chrono::steady_clock::now() + 5s)) << name;
    }
    const auto stillServing = call(Op::baseUrl);
    ASSERT_TRUE(stillServing);
    EXPECT_EQ(stillServing->value(0), s_server->address());

    trustOnly(QStringLiteral("/usr/bin/true"));
    EXPECT_FALSE(call(Op::baseUrl));
}

TEST_F(UploaderServiceTest, ConfigurationAndSettingsOperations)
{
    writeConfiguration({{QStringLiteral("teamId"), QStringLiteral("TEAM42")}});
    auto reply = call(Op::teamId);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), QStringLiteral("TEAM42"));
    reply = call(Op::flexibleAPIVersion);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->value(0).isValid());
    reply = call(Op::isValidAuthCode, {QStringLiteral("no-such-code")});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), false);
    reply = call(Op::isConnected);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), true);

    ASSERT_TRUE(call(Op::changeServerUrl, {QStringLiteral("https://example.invalid/path"), true}));
    reply = call(Op::baseUrl);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(0), QStringLiteral("example.invalid"));
    const auto stored = PropertyList::readDictionary(UploaderConfiguration::configurationPath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("defaultServer")), QStringLiteral("example.invalid/path"));
    EXPECT_EQ(stored->value(QStringLiteral("IgnoreSslCertificateErrors")), true);
    EXPECT_EQ(stored->value(QStringLiteral("teamId")), QStringLiteral("TEAM42"));
    reply = call(Op::serverConnectedTo);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->value(0).isValid());
}

TEST_F(UploaderServiceTest, ProgramEndsAtStartWithoutDefaultServer)
{
    ASSERT_TRUE(PropertyList::write(UploaderConfiguration::configurationPath(), QVariantMap{}));
    QProcess program;
    program.start(QStringLiteral(TAVRIN_UPLOADER_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(FilePaths::uploaderSocketPath()));
}
