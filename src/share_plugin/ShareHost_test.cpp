// The share host loads the plug-in and shares through the real uploader
// service to the development server.
#include "ShareFixture.h"
#include "UnprivilegedUser.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

namespace {
const QString user = QStringLiteral("Ada");
const QString password = QStringLiteral("Correct-Horse-7");

QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class ShareHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fixture.server().isRunning());
        if (!m_fixture.secretsAvailable())
            GTEST_SKIP() << "no secret service";
    }

    QString media(const QString& name, int seconds = 1) const
    {
        const QString path = m_fixture.scratch().filePath(QStringLiteral("media/") + name);
        EXPECT_TRUE(ScratchFolder::makeMovie(path, 320, 240, seconds));
        return path;
    }

    QString copiesFolder() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/halvorn-recorder/PluginFiles/Copies");
    }

    // Every file arrived as it was, the host was told of its link, and
    // nothing of the share is left behind.
    void expectShared(const ShareFixture::Run& run, const QStringList& files)
    {
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("progress: 1.00"))) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("clipboard: https://"))) << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("/presentations/"))) << qPrintable(run.output);
        QList<QByteArray> expected;
        for (const QString& file : files)
            expected.append(contents(file));
        EXPECT_TRUE(m_fixture.waitForReceived(expected)) << qPrintable(files.join(u' '));
        EXPECT_FALSE(QFileInfo::exists(ShareFixture::responseFile()));
        EXPECT_TRUE(ShareFixture::filesIn(copiesFolder()).isEmpty());
        EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty()) << "the service took them";
    }

    ShareFixture m_fixture;
};
} // namespace

TEST_F(ShareHostTest, InfoShowsThePluginAndItsInformation)
{
    const ShareFixture::Run run = ShareFixture::runHost({QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("name: Halvorn Tavrin")));
    EXPECT_TRUE(run.output.contains(QStringLiteral("\"supportedServerAPIVersion\":\"2.0.0\"")));
    EXPECT_TRUE(run.output.contains(QStringLiteral("\"shouldShowShareEditorBeforeUpload\":true")));
}

TEST_F(ShareHostTest, SharesAMovieWithoutWindows)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = media(QStringLiteral("talk.mp4"));
    expectShared(ShareFixture::runHost({QStringLiteral("share"), QStringLiteral("--without-ui"), movie}), {movie});
    // The remembered password lives only in the secret service.
    QDirIterator files(m_fixture.scratch().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(contents(file).contains(password.toUtf8())) << qPrintable(file);
    }
}

namespace {
QString imageFile(const ScratchFolder& scratch, const QString& name)
{
    const QString path = scratch.filePath(QStringLiteral("media/") + name);
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=160x120:duration=1"), QStringLiteral("-frames:v"),
                                            QStringLiteral("1"), path}));
    return path;
}

QStringList share(const QString& file)
{
    return {QStringLiteral("share"), QStringLiteral("--without-ui"), file};
}
} // namespace

TEST_F(ShareHostTest, SharesAQuickTimeMovieAndEachKindOfImage)
{
    ShareFixture::storeProfile(QStringLiteral("Bo"), QStringLiteral("Both-Kinds-5"), QStringLiteral("203"));
    const QString movie = media(QStringLiteral("talk.mov"));
    expectShared(ShareFixture::runHost(share(movie)), {movie});
    for (const char* name : {"slide.png", "photo.jpg", "drawing.gif"}) {
        const QString image = imageFile(m_fixture.scratch(), QString::fromLatin1(name));
        expectShared(ShareFixture::runHost(share(image)), {image});
    }
}

TEST_F(ShareHostTest, SharesADocumentOfTwoMoviesAndItsXmp)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString first = media(QStringLiteral("part1.mp4"));
    const QString second = media(QStringLiteral("part2.mov"), 2);
    const QString xmp = m_fixture.scratch().write(QStringLiteral("media/meta.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    const QString document = m_fixture.scratch().filePath(QStringLiteral("media/lecture.vtshare"));
    const ShareFixture::Run written = ShareFixture::runHost(
        {QStringLiteral("document"), QStringLiteral("--media"), first, QStringLiteral("--media"), second,
         QStringLiteral("--xmp"), xmp, QStringLiteral("--title"), QStringLiteral("Week 1"), document});
    ASSERT_EQ(written.exitCode, 0);
    expectShared(ShareFixture::runHost(share(document)), {first, second, xmp});
    EXPECT_TRUE(QFileInfo::exists(document)) << "the host's own files stay";
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST_F(ShareHostTest, FailuresTellTheHostOnceAndSendNothing)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString noXmp = m_fixture.scratch().filePath(QStringLiteral("media/no-xmp.vtshare"));
    ASSERT_EQ(ShareFixture::runHost({QStringLiteral("document"), QStringLiteral("--media"), media(QStringLiteral("m.mp4")),
                                     QStringLiteral("--title"), QStringLiteral("T"), noXmp})
                  .exitCode,
              0);
    const struct {
        const char* name;
        QString file;
        const char* told;
    } cases[] = {
        {"unsupported type", m_fixture.scratch().write(QStringLiteral("media/notes.txt"), "words"), "failed: no error"},
        {"document without xmp", noXmp, "failed: com.halvorn.vorlesk.tavrin.presentation 8 "},
        {"empty image", m_fixture.scratch().write(QStringLiteral("media/empty.png"), ""), "failed: no error"},
        {"empty movie", m_fixture.scratch().write(QStringLiteral("media/empty.mp4"), ""),
         "failed: com.halvorn.vorlesk.tavrin.presentation 2 "},
    };
    for (const auto& c : cases) {
        const ShareFixture::Run run = ShareFixture::runHost(share(c.file));
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_EQ(run.output.count(QStringLiteral("failed:")), 1) << c.name << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.told))) << c.name << qPrintable(run.output);
    }
    EXPECT_TRUE(m_fixture.receivedFiles().isEmpty());
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    EXPECT_TRUE(ShareFixture::filesIn(copiesFolder()).isEmpty());
}

TEST_F(ShareHostTest, WithoutTheServiceTheShareIsCancelled)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = media(QStringLiteral("talk.mp4"));
    ShareFixture::setFlexibleAPIVersion(QStringLiteral("9"));
    const ShareFixture::Run run = ShareFixture::runHost(share(movie));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("profile not valid")) || run.output.contains(QStringLiteral("cancelled")))
        << qPrintable(run.output);
    EXPECT_TRUE(m_fixture.receivedFiles().isEmpty());
}

TEST(ShareHostServerMessage, ACreateAnsweredWithAMessageIsASuccessWithThatMessage)
{
    ShareFixture fixture({QStringLiteral("--fault"),
                          QStringLiteral("error,method=Tavrin.Presentation.Create,code=166,message=Held for review")});
    if (!fixture.secretsAvailable())
        GTEST_SKIP() << "no secret service";
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = fixture.scratch().filePath(QStringLiteral("talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    const ShareFixture::Run run = ShareFixture::runHost(share(movie));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("completed: Held for review\n"))) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains(QStringLiteral("clipboard: \n"))) << qPrintable(run.output);
}

namespace {
// The installed socket admits root and the recording group only.
void restrictSocketAsInstalled()
{
    const QByteArray socket = QFile::encodeName(FilePaths::uploaderSocketPath());
    (void)!::chown(socket.constData(), 0, InstallationLayout::recordingGroup().value_or(0));
    ::chmod(socket.constData(), 0660);
}

// A user's remembered login and movie, all of it the user's own.
QString prepareShare(const UnprivilegedUser& person)
{
    const QString profile = ShareFixture::storedProfilePath(person.configFolder());
    QDir().mkpath(QFileInfo(profile).path());
    PropertyList::write(profile, ShareFixture::profileDictionary(user, QStringLiteral("201")));
    person.own(profile);
    const QString movie = person.home() + QStringLiteral("/media/talk.mp4");
    EXPECT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    person.own(movie);
    EXPECT_TRUE(person.storePassword(QStringLiteral(SHARE_TEST_STORE_PASSWORD), ShareFixture::passwordService(), user,
                                     password));
    return movie;
}
} // namespace

TEST(ShareHostAsAnotherUser, AMemberOfTheRecordingGroupSharesAndANonMemberIsRefused)
{
    ShareFixture fixture;
    ASSERT_TRUE(InstallationLayout::recordingGroup());
    restrictSocketAsInstalled();
    const QString host = QString::fromUtf8(ShareFixture::hostProgram);

    const UnprivilegedUser member(QStringLiteral("member"), true, fixture.scratch().path());
    if (!member.keyringAvailable())
        GTEST_SKIP() << "no secret service for another user";
    const QString movie = prepareShare(member);
    const UnprivilegedUser::Run shared = member.run(host, share(movie));
    ASSERT_EQ(shared.exitCode, 0) << qPrintable(shared.output);
    EXPECT_EQ(shared.output.count(QStringLiteral("clipboard: https://")), 1) << qPrintable(shared.output);
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
    EXPECT_TRUE(member.filesLeftIn(member.dataFolder() + QStringLiteral("/halvorn-recorder/PluginFiles/Copies")).isEmpty());

    const UnprivilegedUser stranger(QStringLiteral("stranger"), false, fixture.scratch().path());
    const QString strangersMovie = prepareShare(stranger);
    const UnprivilegedUser::Run refused = stranger.run(host, share(strangersMovie));
    EXPECT_NE(refused.exitCode, 0) << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("profile not valid"))) << qPrintable(refused.output);
    EXPECT_EQ(fixture.receivedFiles().size(), 1);
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    EXPECT_TRUE(stranger.filesLeftIn(stranger.dataFolder() + QStringLiteral("/halvorn-recorder/PluginFiles/Copies")).isEmpty());
}

TEST(ShareHostWithWindows, AScreenCaptureHostShareContinuedInTheEditorArrives)
{
    ShareFixture fixture;
    if (!fixture.secretsAvailable())
        GTEST_SKIP() << "no secret service";
    QVXCapture::testing::XvfbServer display(1024, 768);
    ASSERT_FALSE(display.displayName().empty());
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = fixture.scratch().filePath(QStringLiteral("media/talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.displayName()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    host.setProcessEnvironment(environment);
    host.start(QString::fromUtf8(ShareFixture::hostProgram),
               {QStringLiteral("share"), QStringLiteral("--product"), QStringLiteral("quimbly"), movie});
    ASSERT_TRUE(host.waitForStarted());
    // Continue sits in the editor's bottom right corner, Cancel left of it, so
    // the click keeps close to the edge while the window still changes size;
    // Continue takes it once the profiles are in.
    for (int attempt = 0; attempt < 40 && !host.waitForFinished(500); ++attempt)
        display.runClient({"sh", "-c",
                           "eval $(xdotool search --name 'Share to Halvorn Tavrin' getwindowgeometry --shell) && "
                           "xdotool mousemove --window $WINDOW $((WIDTH - 25)) $((HEIGHT - 22)) click 1"});
    ASSERT_TRUE(host.state() == QProcess::NotRunning || host.waitForFinished(60000));
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    EXPECT_EQ(host.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("clipboard: https://"))) << qPrintable(output);
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
}
