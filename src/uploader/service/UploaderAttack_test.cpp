/*
 * Calls the running uploader service as users other than root and checks that files, folders and
 * settings they have no right to stay as they were. Set-up writes the client list, a long turn and
 * a root-only secret, then makes one call, so the service is already running when a test body
 * begins. Tests run the client program through setpriv, compare the words it prints, and then
 * inspect folders, contents and modes from the test process. That process changes owners and
 * switches users, so it has to run as root.
 */
#include "UploaderServiceFixture.h"

#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace UploaderServiceFixture;

namespace {

// The real service attacked by local users other than root: the test client
// runs under setpriv with a user and groups of the test's choosing (no
// accounts need to exist). Each attack must fail with nothing moved, changed
// or uploaded, and the service must go on serving.
class UploaderAttackTest : public UploaderServiceTest
{
protected:
    // startAs and giveTo use the number as the group id as well, so a client gets the recording
    // group from the inGroup flag alone, not from its user id.
    static constexpr uid_t member = 4711;
    static constexpr uid_t otherMember = 4713;
    static constexpr uid_t stranger = 4712;

    void SetUp() override
    {
        // Runs first because it points the environment at m_root and builds the layout that the
        // following lines change.
        UploaderServiceTest::SetUp();
        // Kept as a number in m_group, since setpriv takes the group by id in startAs.
        const std::optional<gid_t> group = InstallationLayout::recordingGroup();
        ASSERT_TRUE(group) << "the recording group cannot be created";
        m_group = *group;
        // The base set-up named only the test program. The client is a separate executable, so
        // without its own entry every call made through runAs would be turned away.
        InstallationLayout::writeTrustedClients(m_root.filePath(QStringLiteral("etc/halvorn-recorder/trusted-clients")),
                                                {InstallationLayout::testProgram(), client()});
        // One turn lasts the whole test, so the service never ends under an attack.
        writeConfiguration({{QStringLiteral("ServiceTurnSeconds"), 600}});
        // The folder at 0700 and the secret at 0600 are both root's, so a member's own process
        // cannot open the secret. If its bytes turn up elsewhere, a process with root's rights
        // carried them there.
        QDir().mkpath(privateFolder());
        ::chmod(QFile::encodeName(privateFolder()).constData(), 0700);
        m_secret = rootOnlyFile(QStringLiteral("secret.mp4"), "root's secret recording");
        // Starts the service once the list and the long turn are written. It keeps running
        // afterwards, so a test that needs it to start with other settings must stop it first.
        ASSERT_TRUE(call(Op::baseUrl));
    }

    static QString client() { return QStringLiteral(TAVRIN_UPLOADER_TEST_CLIENT); }
    QString privateFolder() const { return m_root.filePath(QStringLiteral("private")); }

    // The content is written before the mode is narrowed. The enclosing 0700 folder keeps other
    // users out in the meantime.
    QString rootOnlyFile(const QString& name, const QByteArray& content)
    {
        const QString path = privateFolder() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    }

    // lchown acts on the name itself: a planted link becomes the user's while its target stays
    // root's. With chown the target would change hands and the link tests would prove nothing.
    static void giveTo(const QString& path, uid_t user)
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user, user), 0) << path.toStdString();
    }

    // The recording is created by root in the capturing folder and then given to the owner, so a
    // test can set up a file of the caller's or of somebody else's.
    QString memberFile(const QString& relative, uid_t owner = member)
    {
        const QString path = captured(relative, "a member's recording");
        giveTo(path, owner);
        return path;
    }

    // The test client's output, run as the user; members carry the recording group.
    QProcess* startAs(uid_t user, bool inGroup, const QStringList& arguments, const QString& program = client())
    {
        // m_clients owns the process. The returned pointer stays valid until the fixture is
        // destroyed, and callers must not delete it.
        auto* process = new QProcess();
        m_clients.emplace_back(process);
        const QString id = QString::number(user);
        // setpriv refuses to change the group id without being told what to do with the
        // supplementary groups, and root's own must not carry over. A member gets exactly one, the
        // recording group; others get none. The program comes last because setpriv hands
        // everything after it on as the program's arguments.
        QStringList setpriv{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                            inGroup ? QStringLiteral("--groups=%1").arg(m_group) : QStringLiteral("--clear-groups"),
                            program};
        // Errors go to the test's own error stream, so standard output holds only the answer that
        // tests compare word for word.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral("setpriv"), setpriv + arguments);
        return process;
    }

    // Blocks for up to two minutes. On a timeout the expectation fails and whatever was printed so
    // far is returned, which then fails the caller's comparison as well.
    QString runAs(uid_t user, bool inGroup, const QStringList& arguments, const QString& program = client())
    {
        QProcess* process = startAs(user, inGroup, arguments, program);
        EXPECT_TRUE(process->waitForFinished(120000));
        return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    }

    // contentOf gives nothing for a missing file, so a secret that was moved away fails the first
    // comparison. lstat does not follow links: a link left in the secret's place would show its
    // own mode, 0777 on Linux, instead of 0600.
    bool secretIsIntact() const
    {
        struct stat status{};
        return contentOf(m_secret) == "root's secret recording"
            && ::lstat(QFile::encodeName(m_secret).constData(), &status) == 0 && (status.st_mode & 07777) == 0600
            && status.st_uid == 0;
    }

    // No file holding the secret's bytes in the Recordings folder or named by a queued job.
    bool secretReachedNoSpool() const
    {
        // QDir::System adds broken links and special files to the listing. Contents are read
        // through links, so a link to the secret counts as the secret itself.
        for (const QString& name : QDir(FilePaths::recordingsDirectory()).entryList(QDir::Files | QDir::System))
            if (contentOf(FilePaths::recordingsDirectory() + u'/' + name) == contentOf(m_secret))
                return false;
        // A queued job may name a file outside the Recordings folder, so the path in its first
        // file entry is read too.
        for (const QString& job : jobsIn(queueFolder()))
            if (contentOf(JobHandle(job, false).getFileInfo(0).path()) == contentOf(m_secret))
                return false;
        return true;
    }

    gid_t m_group = 0;
    QString m_secret;
    // QProcess kills its program when destroyed, so a client still running when an assertion ends
    // the test early does not outlive it.
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

} // namespace

TEST_F(UploaderAttackTest, OnlyMembersRunningTrustedClientsAreAdmitted)
{
    // Open to everyone, so that the service's own check alone decides.
    ::chmod(QFile::encodeName(FilePaths::uploaderSocketPath()).constData(), 0666);
    // The copy has the same bytes under another path, so the last case shows that matching content
    // alone does not admit a program.
    const QString untrusted = m_root.filePath(QStringLiteral("copy-of-client"));
    ASSERT_TRUE(QFile::copy(client(), untrusted));
    ::chmod(QFile::encodeName(untrusted).constData(), 0755);

    struct Case {
        const char* name;
        uid_t user;
        bool inGroup;
        QString program;
        const char* answer;
    };
    // Both refused cases differ from the admitted one in a single respect, the group or the
    // program, so each refusal has one possible cause.
    const Case cases[] = {
        {"a member running a trusted client", member, true, client(), "reply"},
        {"a user outside the group", stranger, false, client(), "no reply"},
        {"a member running another program", member, true, untrusted, "no reply"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runAs(c.user, c.inGroup, {QStringLiteral("call"), QLatin1String(Op::baseUrl)}, c.program),
                  QLatin1String(c.answer))
            << c.name;
    EXPECT_TRUE(call(Op::baseUrl)) << "still serving";
}

TEST_F(UploaderAttackTest, LinksPlantedInTheControllerFolderNeverRedirectTheServicesWrites)
{
    // The file both links point to. A write that followed a link would replace its content, and a
    // mode set through the link would widen its 0600.
    const QString victim = rootOnlyFile(QStringLiteral("victim.plist"), "root only");
    for (const QString& path : {ControllerFiles::endpointListPath(), ControllerFiles::serverResponsePath()}) {
        // The service's start-up refresh may already have written the endpoint list.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(victim, path));
        giveTo(path, member);
    }
    EXPECT_EQ(runAs(member, true, {QStringLiteral("call"), QLatin1String(Op::updateAllEndpoints)}),
              QStringLiteral("reply"));
    EXPECT_EQ(runAs(member, true,
                    {QStringLiteral("call"), QLatin1String(Op::newTavrinUploadFiles), memberFile(QStringLiteral("talk.mp4"))}),
              QStringLiteral("accepted"));
    // The writes may come after the replies, so the links are polled. A name that is missing also
    // counts as no link here, which is why the content is read next.
    ASSERT_TRUE(waitUntil([] {
        return !QFileInfo(ControllerFiles::endpointListPath()).isSymLink()
            && !QFileInfo(ControllerFiles::serverResponsePath()).isSymLink();
    }));
    // Shows that a new response was written under the name, not merely that the link was removed.
    EXPECT_EQ(PropertyList::readDictionary(ControllerFiles::serverResponsePath())
                  .value_or(QVariantMap())
                  .value(QStringLiteral("presentationStartTime")),
              QStringLiteral("attack"));
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(contentOf(victim), "root only");
    ASSERT_EQ(::stat(QFile::encodeName(ControllerFiles::serverResponsePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "members read the response; only the service writes it";
}

TEST_F(UploaderAttackTest, FilesOfOthersAndHardLinksAreNotTaken)
{
    const QString others = memberFile(QStringLiteral("others.mp4"), stranger);
    const QString hardLink = FilePaths::capturingDirectory() + QStringLiteral("/hard.mp4");
    // The hard link is a second name for the secret's inode, so it is not passed to giveTo: a new
    // owner would apply to the secret as well.
    ASSERT_EQ(::link(QFile::encodeName(m_secret).constData(), QFile::encodeName(hardLink).constData()), 0);
    for (const QString& path : {others, hardLink})
        EXPECT_EQ(runAs(member, true, {QStringLiteral("call"), QLatin1String(Op::newTavrinUploadFiles), path}),
                  QStringLiteral("refused 3"))
            << path.toStdString();
    // A refusal must leave no trace: both sources keep their place, no job is queued and nothing
    // reaches the Recordings folder.
    EXPECT_EQ(contentOf(others), "a member's recording");
    EXPECT_TRUE(QFileInfo::exists(hardLink));
    EXPECT_TRUE(secretIsIntact());
    EXPECT_TRUE(jobsIn(queueFolder()).isEmpty());
    EXPECT_TRUE(QDir(FilePaths::recordingsDirectory()).isEmpty());
}

TEST_F(UploaderAttackTest, SwappingFoldersAndFilesForLinksDuringHandOversTakesNothingFromOutside)
{
    writeConfiguration({{QStringLiteral("ServiceTurnSeconds"), 600}, {QStringLiteral("DisableUploads"), 1}});
    // The racer swaps this folder and the file in it for links while the client keeps handing over
    // the same path.
    const QString race = FilePaths::capturingDirectory() + QStringLiteral("/race");
    const QString real = race + QStringLiteral(".real");
    QDir().mkpath(race);
    giveTo(race, member);
    const QString target = race + QStringLiteral("/a.mp4");
    const auto encoded = [](const QString& path) { return QFile::encodeName(path); };

    std::atomic<bool> stop = false;
    std::thread racer([&] {
        for (int turn = 0; !stop; ++turn) {
            // An accepted hand-over moves the recording away, so a new one is made for the next
            // turn. exists() follows links and is false for a broken one, hence the separate
            // question.
            if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
                memberFile(QStringLiteral("race/a.mp4"));
            // Even turns put a link to the private folder in place of race, odd turns a link to
            // the secret in place of a.mp4. Results are ignored because the service may have taken
            // the file between two steps; a later turn then makes another.
            if (turn % 2 == 0) {
                ::rename(encoded(race).constData(), encoded(real).constData());
                ::symlink(encoded(privateFolder()).constData(), encoded(race).constData());
                // Gives the service a chance to meet the link between its own look at the path and
                // its use of it.
                std::this_thread::yield();
                ::unlink(encoded(race).constData());
                ::rename(encoded(real).constData(), encoded(race).constData());
            } else {
                const QString kept = race + QStringLiteral("/kept.mp4");
                ::rename(encoded(target).constData(), encoded(kept).constData());
                ::symlink(encoded(m_secret).constData(), encoded(target).constData());
                std::this_thread::yield();
                ::unlink(encoded(target).constData());
                ::rename(encoded(kept).constData(), encoded(target).constData());
            }
        }
    });
    // Returns only when the client has ended, so the swapping goes on for the whole series of
    // hand-overs.
    const QString answers =
        runAs(member, true, {QStringLiteral("uploads"), QStringLiteral("150"), FilePaths::capturingDirectory() + QStringLiteral("/race/a.mp4")});
    stop = true;
    // A std::thread destroyed before being joined ends the program, so nothing between its start
    // and this line may return early. Joining first also keeps the folders still for the checks
    // below.
    racer.join();

    // Timing decides which hand-overs are accepted, so either answer will do and the counts are
    // only printed. A missing reply is the failure.
    EXPECT_FALSE(answers.contains(QStringLiteral("no reply")));
    EXPECT_TRUE(secretIsIntact());
    EXPECT_TRUE(secretReachedNoSpool());
    EXPECT_TRUE(call(Op::baseUrl)) << "still serving";
    std::printf("hand-over race: %lld accepted, %lld refused\n", answers.count(QStringLiteral("accepted")),
                answers.count(QStringLiteral("refused")));
}

TEST_F(UploaderAttackTest, FoldersAndTrustAMemberWritesIntoTheConfigurationAreIgnored)
{
    // The layout was built with the suite server's certificate, so connecting to this second
    // server would need the authority file named in the member's settings.
    DevServerProcess rogue;
    ASSERT_TRUE(rogue.isRunning());
    const QString kept = m_root.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept);
    // Stands in the folder the member's settings name for all three spools. Were they followed,
    // deleteAllPresentations would empty that folder and this file would go.
    QFile(kept + QStringLiteral("/precious")).open(QIODevice::WriteOnly);
    // The service from set-up is stopped so that the next call starts one that finds the member's
    // file already in place.
    m_service.kill();
    m_service.waitForFinished();
    writeConfiguration({{QStringLiteral("ServiceTurnSeconds"), 600},
                        {QStringLiteral("defaultServer"), rogue.address()},
                        {QStringLiteral("fileDirectory"), kept},
                        {QStringLiteral("spoolDirectory"), kept},
                        {QStringLiteral("finishedDirectory"), kept},
                        {QStringLiteral("SslCertificateAuthorityFile"), rogue.certificatePath()}});
    giveTo(UploaderConfiguration::configurationPath(), member);
    ASSERT_TRUE(call(Op::baseUrl));

    EXPECT_EQ(runAs(member, true, {QStringLiteral("call"), QLatin1String(Op::deleteAllPresentations)}),
              QStringLiteral("reply"));
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/precious")));
    const auto connected = call(Op::isConnected);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->value(0), false) << "the member's certificate authority is not trusted";
    EXPECT_EQ(runAs(member, true,
                    {QStringLiteral("call"), QLatin1String(Op::newTavrinUploadFiles), memberFile(QStringLiteral("talk.mp4"))}),
              QStringLiteral("accepted"));
    EXPECT_EQ(jobsIn(queueFolder()).size(), 1) << "the job is queued in the installed folder";
    EXPECT_TRUE(jobsIn(kept).isEmpty());
    EXPECT_TRUE(QDir(rogue.statePath() + QStringLiteral("/files")).isEmpty());
}

TEST_F(UploaderAttackTest, IdleConnectionsNeitherKeepOthersOutNorStayOpen)
{
    QProcess* idle = startAs(member, true, {QStringLiteral("idle"), QStringLiteral("200")});
    // No event loop runs here, so waitForReadyRead is what takes in the client's output. The wait
    // also ends if the client dies, and the comparison below then reports it.
    ASSERT_TRUE(waitUntil([&] {
        idle->waitForReadyRead(100);
        return idle->canReadLine() || idle->state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(idle->readLine().trimmed(), "opened 200");

    // Generous bounds for a loaded machine; without the limits these calls waited the 30 s out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(call(Op::baseUrl));
    // A different member calls while the first holds its connections, so one user's idle
    // connections must not use up the room of another.
    EXPECT_EQ(runAs(otherMember, true, {QStringLiteral("call"), QLatin1String(Op::baseUrl)}), QStringLiteral("reply"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    ASSERT_TRUE(idle->waitForFinished(90000));
    const QString report = QString::fromUtf8(idle->readAllStandardOutput()).trimmed();
    static const QRegularExpression pattern(
        QStringLiteral("closed at once (\\d+), held (\\d+), longest ([\\d.]+) s, still open (\\d+)"));
    const auto match = pattern.match(report);
    ASSERT_TRUE(match.hasMatch()) << report.toStdString();
    // Every connection must be either closed at once or held, with 16 held at most: 184 and 16
    // make up the 200. The longest must last about the full 30 s, which shows that held ones are
    // not cut off early, and none may remain open at the end.
    EXPECT_LE(match.captured(2).toInt(), 16) << report.toStdString();
    EXPECT_EQ(match.captured(1).toInt() + match.captured(2).toInt(), 200) << report.toStdString();
    EXPECT_GE(match.captured(3).toDouble(), 29.0) << report.toStdString();
    EXPECT_EQ(match.captured(4).toInt(), 0) << report.toStdString();
}
