#include "UploaderServiceFixture.h"

#include <QCoreApplication>
#include <QScopeGuard>

using namespace UploaderServiceFixture;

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

TEST_F(UploaderServiceTest, ProgramRefusesToStartOverFoldersOthersCouldPlantNamesIn)
{
    struct Case {
        QString folder;
        mode_t mode;
        uid_t owner;
    };
    const Case cases[] = {
        {FilePaths::uploaderDirectory() + QStringLiteral("/Files"), 0777, 0},
        {FilePaths::queuedDirectory(), 0770, 0},
        {FilePaths::recordingsDirectory(), 0700, 4711},
    };
    for (const Case& c : cases) {
        const QByteArray folder = QFile::encodeName(c.folder);
        struct stat installed{};
        ASSERT_EQ(::stat(folder.constData(), &installed), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        ASSERT_EQ(::chown(folder.constData(), c.owner, installed.st_gid), 0);
        QProcess program;
        program.start(QStringLiteral(TAVRIN_UPLOADER_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(10000)) << c.folder.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << c.folder.toStdString() << program.exitStatus();
        const QByteArray log = program.readAllStandardError();
        EXPECT_TRUE(log.contains(folder)) << log.toStdString();
        ::chown(folder.constData(), 0, installed.st_gid);
        ::chmod(folder.constData(), installed.st_mode & 07777);
    }
}

// The development run keeps the socket as the installed socket unit does: a
// call made after the service ended its turn starts it again.
TEST_F(UploaderServiceTest, TheRunsSocketHolderStartsTheServiceAgainAfterItsTurn)
{
    writeConfiguration({{QStringLiteral("ServiceTurnSeconds"), 1}});
    QDir().mkpath(QFileInfo(FilePaths::uploaderSocketPath()).absolutePath());
    QProcess holder;
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral("setsid"),
                 {QStringLiteral(TAVRIN_SOURCE_DIR "/scripts/uploader-on-demand"), FilePaths::uploaderSocketPath(),
                  QStringLiteral(TAVRIN_UPLOADER_PROGRAM), QStringLiteral("HALVORN_ROOT"),
                  QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("HOME")});
    ASSERT_TRUE(holder.waitForStarted());
    const auto endGroup = qScopeGuard([&] {
        ::kill(-pid_t(holder.processId()), SIGKILL);
        holder.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([] { return IpcSocket::connectTo(FilePaths::uploaderSocketPath()).has_value(); }));
    QByteArray output;
    const auto turnsEnded = [&] {
        output += holder.readAll();
        return output.count("a turn passed without work");
    };
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        EXPECT_TRUE(IpcClient(FilePaths::uploaderSocketPath()).call(QString::fromLatin1(Op::clientVersion), {}));
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            holder.waitForReadyRead(50);
            return turnsEnded() >= turn;
        })) << output.constData();
    }
}
