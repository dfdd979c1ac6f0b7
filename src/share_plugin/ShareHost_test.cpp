// The share host loads the plug-in and shares through the real uploader
// service to the development server.
#include "FileCapture.h"
#include "QVXSharingCompletionProtocol.h"
#include "QVXSharingPluginProtocol.h"
#include "QVXSharingProfileViewControllerProtocol.h"
#include "QVXSharingProgressDelegateProtocol.h"
#include "QVXSharingShareHandlerProtocol.h"
#include "ReachableProgramFolder.h"
#include "ShareFixture.h"
#include "TavrinCopyFilesOperation.h"
#include "TestApplication.h"
#include "UnprivilegedUser.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderError.h"
#include "UploaderPresentationProvider.h"
#include "UploaderProxy.h"
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <sys/stat.h>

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
        expectNoCopiesLeft();
        EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty()) << "the service took them";
    }

    // Neither copies nor the shares' own folders for them.
    void expectNoCopiesLeft() const
    {
        EXPECT_TRUE(QDir(copiesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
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

namespace {
QString write(const ScratchFolder& scratch, const QString& name, const QByteArray& bytes, mode_t mode = 0644)
{
    const QString path = scratch.write(name, bytes);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// A document as the host's document command writes it: its trims make it
// valid whatever the files it names are.
void writeDocument(const QString& document, const QString& movie, const QString& xmp)
{
    const ShareFixture::Run written = ShareFixture::runHost(
        {QStringLiteral("document"), QStringLiteral("--media"), movie, QStringLiteral("--xmp"), xmp, QStringLiteral("--title"),
         QStringLiteral("Received"), QStringLiteral("--trim-end"), QStringLiteral("1000"), document});
    ASSERT_EQ(written.exitCode, 0);
}
} // namespace

// Documents as whoever sent them may craft them, naming files the presenter
// can read but that are not the host's media beside the document: each share
// is refused with an error that names the file, and nothing is copied or
// sent. The same document with the host's own movie and side file shares.
TEST_F(ShareHostTest, ADocumentSharesOnlyTheHostsMediaBesideIt)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const ScratchFolder& scratch = m_fixture.scratch();
    const QString folder = scratch.filePath(QStringLiteral("received"));
    const QString movie = folder + QStringLiteral("/talk.mp4");
    const QString outside = scratch.filePath(QStringLiteral("home/private.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1) && ScratchFolder::makeMovie(outside, 320, 240, 2));
    const QString xmp = write(scratch, QStringLiteral("received/meta.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    const QString key = write(scratch, QStringLiteral("home/.ssh/id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----\n", 0600);
    const QString link = folder + QStringLiteral("/linked.mp4");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString fifo = folder + QStringLiteral("/pipe.mp4");
    const QString words = write(scratch, QStringLiteral("received/notes.mp4"), "only words");
    const QString broken = write(scratch, QStringLiteral("received/broken.xmp"), "<x:xmpmeta xmlns:x=");
    const struct {
        const char* name;
        QString movie;
        QString xmp;
        QString refused;
    } cases[] = {
        {"a key outside the document's folder", key, xmp, key},
        {"a key as the side file", movie, key, key},
        {"a link beside the document to a movie outside", link, xmp, link},
        {"a fifo as the movie", fifo, xmp, fifo},
        {"words as the movie", words, xmp, words},
        {"a broken side file", movie, broken, broken},
    };
    int number = 0;
    for (const auto& c : cases) {
        const QString document = folder + QStringLiteral("/%1.vtshare").arg(++number);
        // The document command reads the media it names: the fifo comes after.
        writeDocument(document, c.movie == fifo ? words : c.movie, c.xmp);
        if (c.movie == fifo) {
            const QByteArray written = contents(document);
            QFile out(document);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(written).replace(QFile::encodeName(QUrl::fromLocalFile(words).toString(QUrl::FullyEncoded)),
                                                  QFile::encodeName(QUrl::fromLocalFile(fifo).toString(QUrl::FullyEncoded))));
            out.close();
            QFile::remove(fifo);
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        }
        const ShareFixture::Run run = ShareFixture::runHost(share(document));
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_EQ(run.output.count(QStringLiteral("failed:")), 1) << c.name << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("failed: com.halvorn.vorlesk.tavrin.presentation 8 The file \"%1\" cannot be shared.\n")
                                            .arg(c.refused)))
            << c.name << qPrintable(run.output);
    }
    EXPECT_TRUE(m_fixture.receivedFiles().isEmpty());
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    expectNoCopiesLeft();

    const QString document = folder + QStringLiteral("/lecture.vtshare");
    writeDocument(document, movie, xmp);
    expectShared(ShareFixture::runHost(share(document)), {movie, xmp});
}

TEST_F(ShareHostTest, FailuresTellTheHostOnceAndSendNothing)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString noXmp = m_fixture.scratch().filePath(QStringLiteral("media/no-xmp.vtshare"));
    ASSERT_EQ(ShareFixture::runHost({QStringLiteral("document"), QStringLiteral("--media"), media(QStringLiteral("m.mp4")),
                                     QStringLiteral("--title"), QStringLiteral("T"), noXmp})
                  .exitCode,
              0);
    // Root reads any file; a folder named like media is what it cannot read.
    const QString folderMovie = m_fixture.scratch().filePath(QStringLiteral("media/folder.mp4"));
    const QString folderImage = m_fixture.scratch().filePath(QStringLiteral("media/folder.png"));
    ASSERT_TRUE(QDir().mkpath(folderMovie) && QDir().mkpath(folderImage));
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
        {"unreadable movie", folderMovie, "failed: com.halvorn.vorlesk.tavrin.presentation 2 "},
        {"unreadable image", folderImage, "failed: no error"},
    };
    for (const auto& c : cases) {
        const ShareFixture::Run run = ShareFixture::runHost(share(c.file));
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_EQ(run.output.count(QStringLiteral("failed:")), 1) << c.name << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.told))) << c.name << qPrintable(run.output);
    }
    EXPECT_TRUE(m_fixture.receivedFiles().isEmpty());
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    expectNoCopiesLeft();
}

TEST_F(ShareHostTest, WithoutTheServiceTheShareIsCancelled)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = media(QStringLiteral("talk.mp4"));
    ShareFixture::setFlexibleAPIVersion(QStringLiteral("9"));
    const ShareFixture::Run run = ShareFixture::runHost(share(movie));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("cancelled"))) << qPrintable(run.output);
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
QString prepareShare(const UnprivilegedUser& person, const QString& passwordStorer)
{
    const QString profile = ShareFixture::storedProfilePath(person.configFolder());
    QDir().mkpath(QFileInfo(profile).path());
    PropertyList::write(profile, ShareFixture::profileDictionary(user, QStringLiteral("201")));
    person.own(profile);
    const QString movie = person.home() + QStringLiteral("/media/talk.mp4");
    EXPECT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    person.own(movie);
    EXPECT_TRUE(person.storePassword(passwordStorer, ShareFixture::passwordService(), user, password));
    return movie;
}

// A test that cannot run here says why; under CI, where all it needs is in place, that is a failure.
void cannotRunHere(const char* reason)
{
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << reason;
}

constexpr char s_unreachable[] = "the other user cannot reach the copies of the programs in the temporary folder";
} // namespace

TEST(ShareHostAsAnotherUser, AMemberOfTheRecordingGroupSharesAndANonMemberIsRefused)
{
    const ReachableProgramFolder programs;
    const QString host = programs.copy(QString::fromUtf8(ShareFixture::hostProgram));
    const QString plugin = programs.copy(QStringLiteral(VORLESK_TAVRIN_PLUGIN));
    const QString storer = programs.copy(QStringLiteral(SHARE_TEST_STORE_PASSWORD));
    ShareFixture fixture({}, {}, {host});
    ASSERT_TRUE(InstallationLayout::recordingGroup());
    restrictSocketAsInstalled();
    const auto shareWithCopies = [&plugin](const QString& file) {
        return QStringList{QStringLiteral("--plugin"), plugin} + share(file);
    };

    const UnprivilegedUser member(QStringLiteral("member"), true, fixture.scratch().path());
    if (!member.canRead(host) || !member.canRead(plugin) || !member.canRead(storer)) {
        cannotRunHere(s_unreachable);
        GTEST_SKIP() << s_unreachable;
    }
    if (!member.keyringAvailable())
        GTEST_SKIP() << "no secret service for another user";
    const QString movie = prepareShare(member, storer);
    const UnprivilegedUser::Run shared = member.run(host, shareWithCopies(movie));
    ASSERT_EQ(shared.exitCode, 0) << qPrintable(shared.output);
    EXPECT_EQ(shared.output.count(QStringLiteral("clipboard: https://")), 1) << qPrintable(shared.output);
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
    EXPECT_TRUE(member.filesLeftIn(member.dataFolder() + QStringLiteral("/halvorn-recorder/PluginFiles/Copies")).isEmpty());
    // An image the member may not read is told once and sends nothing.
    const QString unreadable = member.home() + QStringLiteral("/media/slide.png");
    QDir().mkpath(QFileInfo(unreadable).path());
    ASSERT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=160x120:duration=1"),
                                            QStringLiteral("-frames:v"), QStringLiteral("1"), unreadable}));
    member.own(unreadable);
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    const UnprivilegedUser::Run unread = member.run(host, shareWithCopies(unreadable));
    EXPECT_NE(unread.exitCode, 0) << qPrintable(unread.output);
    EXPECT_EQ(unread.output.count(QStringLiteral("failed:")), 1) << qPrintable(unread.output);
    EXPECT_TRUE(unread.output.contains(QStringLiteral("failed: no error"))) << qPrintable(unread.output);
    EXPECT_EQ(fixture.receivedFiles().size(), 1);

    const UnprivilegedUser stranger(QStringLiteral("stranger"), false, fixture.scratch().path());
    const QString strangersMovie = prepareShare(stranger, storer);
    const UnprivilegedUser::Run refused = stranger.run(host, shareWithCopies(strangersMovie));
    EXPECT_NE(refused.exitCode, 0) << qPrintable(refused.output);
    // As the plug-in's hand-off is told for this user, and once.
    const TavrinError unavailable = VorleskTavrin::UploaderError::uploaderUnavailableError();
    EXPECT_EQ(refused.output.count(QStringLiteral("failed: %1 %2 ").arg(unavailable.domain()).arg(unavailable.code())), 1)
        << qPrintable(refused.output);
    EXPECT_EQ(refused.output.count(QStringLiteral("failed:")), 1) << qPrintable(refused.output);
    EXPECT_EQ(fixture.receivedFiles().size(), 1);
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    EXPECT_TRUE(stranger.filesLeftIn(stranger.dataFolder() + QStringLiteral("/halvorn-recorder/PluginFiles/Copies")).isEmpty());
}

// The plug-in's own calls, run as a member of the recording group and as a
// stranger to it: the installed socket lets only the member through, and the
// stranger's hand-off is told that the uploader is unavailable and leaves
// nothing behind. The calling program is trusted, so only the socket refuses.
TEST(ShareHostAsAnotherUser, ANonMembersHandOffIsToldTheUploaderIsUnavailable)
{
    const ReachableProgramFolder programs;
    const QString handOff = programs.copy(QStringLiteral(SHARE_TEST_HAND_OFF));
    ShareFixture fixture({}, {}, {handOff});
    ASSERT_TRUE(InstallationLayout::recordingGroup());
    VorleskTavrin::TavrinAuthenticationInfoPtr login;
    VorleskTavrin::UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
        user, password,
        [&](const VorleskTavrin::TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { login = answer; });
    ASSERT_TRUE(login);
    restrictSocketAsInstalled();
    const struct {
        const char* name;
        bool member;
        int seconds;
        const char* told;
    } cases[] = {
        {"member", true, 1, "version: A\nhand-off: accepted\n"},
        {"stranger", false, 2,
         "version: com.halvorn.vorlesk.tavrin.uploader 1\nhand-off: com.halvorn.vorlesk.tavrin.uploader 1\n"},
    };
    QList<QByteArray> movies;
    for (const auto& c : cases) {
        const UnprivilegedUser person(QString::fromLatin1(c.name), c.member, fixture.scratch().path());
        if (!person.canRead(handOff)) {
            cannotRunHere(s_unreachable);
            GTEST_SKIP() << s_unreachable;
        }
        const QString copy = person.home() + QStringLiteral("/copies/talk-copy.mp4");
        ASSERT_TRUE(ScratchFolder::makeMovie(copy, 320, 240, c.seconds));
        person.own(copy);
        movies.append(contents(copy));
        const UnprivilegedUser::Run run = person.run(handOff, {copy, login->authCode()});
        EXPECT_EQ(run.output.toStdString(), c.told) << c.name;
        EXPECT_EQ(run.exitCode, c.member ? 0 : 1) << c.name;
        EXPECT_TRUE(person.filesLeftIn(person.home() + QStringLiteral("/copies")).isEmpty()) << c.name;
    }
    EXPECT_TRUE(fixture.waitForReceived({movies.first()}));
    EXPECT_FALSE(fixture.receivedFiles().contains(movies.last())) << "the stranger's movie never reached the server";
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
}

// The plug-in's copies wait in the shared Capturing folder until the service
// takes them. Another user reaches that folder (a file made readable there
// shows it) but cannot read the copies, although the movie they were made
// from is readable by all; the service still takes them from there.
TEST(ShareHostAsAnotherUser, ThePluginsCopiesInCapturingAreUnreadableToOthers)
{
    ShareFixture fixture;
    UploaderProxy proxy(FilePaths::uploaderSocketPath());
    VorleskTavrin::TavrinAuthenticationInfoPtr login;
    VorleskTavrin::UploaderAuthenticationProvider(proxy).authenticateUserSynchronous(
        user, password,
        [&](const VorleskTavrin::TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { login = answer; });
    ASSERT_TRUE(login);
    const QString movie = fixture.scratch().filePath(QStringLiteral("media/talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    ::chmod(QFile::encodeName(movie).constData(), 0644);
    auto presentation = std::make_shared<VorleskTavrin::TavrinPresentation>();
    presentation->addScreenRecordingFile(QUrl::fromLocalFile(movie), 1000, 320, 240);
    presentation->setTitle(QStringLiteral("Talk"));
    presentation->setStartTime(QDateTime::currentDateTimeUtc());
    presentation->setEndTrimTime(1000);

    const std::optional<QString> directory = VorleskTavrin::TavrinCopyFilesOperation::shareCopyDirectory();
    ASSERT_TRUE(directory);
    bool copied = false;
    VorleskTavrin::TavrinCopyFilesOperation().copyFiles(
        {QUrl::fromLocalFile(movie)}, *directory, [](qint64, qint64, double) {}, [&](bool done) { copied = done; });
    ASSERT_TRUE(copied);
    const VorleskTavrin::TavrinFilePtr file = presentation->allFiles().first();
    file->setPath(QUrl::fromLocalFile(*directory + u'/' + VorleskTavrin::TavrinCopyFileOperation::copiedFilenameForFile(file->path())));
    ASSERT_TRUE(VorleskTavrin::UploaderPresentationProvider::moveFilesForPresentation(*presentation));
    const QString copy = file->path().toLocalFile();
    ASSERT_TRUE(copy.startsWith(FilePaths::capturingDirectory())) << qPrintable(copy);

    const UnprivilegedUser stranger(QStringLiteral("stranger"), false, fixture.scratch().path());
    const QString readable = FilePaths::capturingDirectory() + QStringLiteral("/readable.txt");
    write(fixture.scratch(), QDir(fixture.scratch().path()).relativeFilePath(readable), "anyone");
    EXPECT_EQ(stranger.run(QStringLiteral("cat"), {readable}).output, QStringLiteral("anyone")) << "the stranger reaches the folder";
    QFile::remove(readable);
    const UnprivilegedUser::Run read = stranger.run(QStringLiteral("cat"), {copy});
    EXPECT_NE(read.exitCode, 0);
    EXPECT_TRUE(read.output.isEmpty());

    auto profile = std::make_shared<VorleskTavrin::TavrinProfile>();
    profile->profileId = QStringLiteral("201");
    std::promise<bool> accepted;
    VorleskTavrin::UploaderPresentationProvider(proxy).uploadPresentation(
        presentation, profile, login, [&](bool done, const std::optional<TavrinError>&) { accepted.set_value(done); });
    EXPECT_TRUE(accepted.get_future().get());
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
    EXPECT_TRUE(ShareFixture::filesIn(FilePaths::capturingDirectory()).isEmpty());
    QDir(*directory).removeRecursively();
}

namespace {
// Qt's complaints about objects used across threads, from any thread.
QStringList threadComplaints;
std::mutex threadComplaintsMutex;

void keepThreadComplaints(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("thread"), Qt::CaseInsensitive) ||
        message.contains(QStringLiteral("Cannot set parent"))) {
        const std::scoped_lock lock(threadComplaintsMutex);
        threadComplaints.append(message);
    }
}

// What the plug-in tells the host, and on which thread it does.
class ToldOnThread : public QVXSharingProgressDelegateProtocol, public QVXSharingCompletionProtocol
{
public:
    void shareFailed(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const std::optional<TavrinError>&) override
    {
        tell(QStringLiteral("failed"));
    }
    bool answersShareCancelled() const override { return true; }
    void shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*) override { tell(QStringLiteral("cancelled")); }
    void shareCompletedSuccessfully(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const QString&) override
    {
        tell(QStringLiteral("completed"));
    }
    void userDidSubmitPresentation(const QString&, const QString&) override { tell(QStringLiteral("submitted")); }
    void userDidCancel() override { tell(QStringLiteral("sheet cancelled")); }

    QStringList calls;
    bool allOnGuiThread = true;

private:
    void tell(const QString& call)
    {
        calls.append(call);
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
    }
};

// The user: cancels each editor or sheet of the plug-in as soon as it shows,
// noting the window it belongs to. The editor's modal session holds the
// test's own loop, so the user acts from a timer.
class CancellingUser
{
public:
    CancellingUser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                    if (auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))) {
                        parents.append(dialog->parentWidget());
                        onGuiThread = onGuiThread && dialog->thread() == qApp->thread();
                        cancel->click();
                    }
        });
        m_timer.start(20);
    }
    QList<QWidget*> parents;
    bool onGuiThread = true;

private:
    QTimer m_timer;
};
} // namespace

// A host that calls from a thread of its own: the settings view, the editor
// and the sheet are still made and shown on the GUI thread, where the host is
// told how each ended, and nothing waits for the GUI thread without a bound.
TEST(ShareHostFromAWorkerThread, TheSettingsViewTheEditorAndTheSheetLiveOnTheGuiThread)
{
    TestApplication::ensure();
    ScratchFolder scratch;
    const QString movie = scratch.filePath(QStringLiteral("talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    QPluginLoader loader(QStringLiteral(VORLESK_TAVRIN_PLUGIN));
    auto* plugin = qobject_cast<QVXSharingPluginProtocol*>(loader.instance());
    ASSERT_TRUE(plugin) << qPrintable(loader.errorString());
    const std::unique_ptr<QVXSharingProfileProtocol> profile = plugin->defaultProfile();
    QWidget hostWindow;
    hostWindow.resize(800, 600);
    hostWindow.show();
    threadComplaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepThreadComplaints);
    const CancellingUser canceller;

    std::unique_ptr<QVXSharingProfileViewControllerProtocol> settings;
    const std::unique_ptr<QVXSharingShareHandlerProtocol> editorShare = plugin->newShareHandler();
    const std::unique_ptr<QVXSharingShareHandlerProtocol> sheetShare = plugin->newShareHandler();
    FileCapture capture(movie);
    ToldOnThread told;
    std::atomic<bool> hostCallsDone = false;
    std::thread host([&] {
        settings = plugin->newProfileViewController(profile.get());
        editorShare->shareCapture(&capture, &told, profile.get());
        sheetShare->authenticateWithCompletionDelegate(&told, profile.get(), QStringLiteral("T"), QString(), &hostWindow);
        hostCallsDone = true;
    });
    EXPECT_TRUE(TestApplication::waitFor([&] { return hostCallsDone.load(); })) << "the host's calls return";
    host.join();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->prefsView()->thread(), qApp->thread());
    EXPECT_TRUE(TestApplication::waitFor([&] { return told.calls.size() == 2; })) << qPrintable(told.calls.join(u' '));
    told.calls.sort();
    EXPECT_EQ(told.calls, (QStringList{QStringLiteral("cancelled"), QStringLiteral("sheet cancelled")}));
    EXPECT_TRUE(told.allOnGuiThread);
    EXPECT_TRUE(canceller.onGuiThread);
    EXPECT_EQ(canceller.parents.size(), 2);
    EXPECT_TRUE(canceller.parents.contains(&hostWindow)) << "the sheet belongs to the host's window";

    qInstallMessageHandler(previous);
    const std::scoped_lock lock(threadComplaintsMutex);
    EXPECT_TRUE(threadComplaints.isEmpty()) << qPrintable(threadComplaints.join(u'\n'));
}

namespace {
QString hostConfiguration(const ScratchFolder& scratch, const QByteArray& json)
{
    return scratch.write(QStringLiteral("host.json"), json);
}
} // namespace

TEST_F(ShareHostTest, AHostThatAnswersFewerOptionalOperationsIsToldOnlyWhatItAnswers)
{
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const struct {
        const char* name;
        QByteArray configuration;
        QStringList told;
        QStringList untold;
    } cases[] = {
        {"all", R"({})", {"progress: 1.00", "completed-with-message: ", "upload-url: https://"}, {}},
        {"none", R"({"answers": []})", {}, {"progress:", "completed-with-message:", "upload-url:"}},
        {"progress only", R"({"answers": ["shareUpdateProgress"]})", {"progress: 1.00"},
         {"completed-with-message:", "upload-url:"}},
    };
    for (const auto& c : cases) {
        const QString movie = media(QStringLiteral("talk.mp4"));
        const ShareFixture::Run run = ShareFixture::runHost(
            QStringList{QStringLiteral("--host-config"), hostConfiguration(m_fixture.scratch(), c.configuration)} +
            share(movie));
        ASSERT_EQ(run.exitCode, 0) << c.name << qPrintable(run.output);
        EXPECT_TRUE(run.output.contains(QStringLiteral("clipboard: https://"))) << c.name << qPrintable(run.output);
        for (const QString& line : c.told)
            EXPECT_TRUE(run.output.contains(line)) << c.name << ": " << qPrintable(line) << qPrintable(run.output);
        for (const QString& line : c.untold)
            EXPECT_FALSE(run.output.contains(line)) << c.name << ": " << qPrintable(line) << qPrintable(run.output);
    }
}

namespace {
// Authorisation codes the server has handed out so far.
qsizetype sessionsHandedOut(ShareFixture& fixture)
{
    QFile file(fixture.server().statePath() + QStringLiteral("/sessions.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object().size() : 0;
}

// The host's stored login has reached the server and the window has
// settled, for a screenshot of the editor as the user works with it.
void waitForTheStoredLogin(ShareFixture& fixture, qsizetype sessionsBefore)
{
    const QDeadlineTimer deadline(30000);
    while (sessionsHandedOut(fixture) <= sessionsBefore && !deadline.hasExpired())
        QThread::msleep(100);
    QThread::msleep(1000);
}

// The host program with its windows on a private X display, driven by xdotool.
class HostOnDisplay
{
public:
    HostOnDisplay(const QVXCapture::testing::XvfbServer& display, const QStringList& arguments) : m_display(display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.displayName()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_host.setProcessEnvironment(environment);
        m_host.start(QString::fromUtf8(ShareFixture::hostProgram), arguments);
        m_host.waitForStarted();
    }
    ~HostOnDisplay()
    {
        m_host.kill();
        m_host.waitForFinished();
    }

    // Clicks the editor's Continue until the host has ended. Continue sits in
    // the bottom right corner, Cancel left of it, so the click keeps close to
    // the edge while the window still changes size; Continue takes it once
    // the profiles are in.
    void continueInTheEditor()
    {
        for (int attempt = 0; attempt < 40 && !m_host.waitForFinished(500); ++attempt)
            m_display.runClient({"sh", "-c",
                                 "eval $(xdotool search --name 'Share to Halvorn Tavrin' getwindowgeometry --shell) && "
                                 "xdotool mousemove --window $WINDOW $((WIDTH - 25)) $((HEIGHT - 22)) click 1"});
    }

    // 0 while there is no such window.
    int windowHeight(const QString& title) const
    {
        const QString geometry = xdotool({QStringLiteral("search"), QStringLiteral("--name"), title,
                                          QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        const qsizetype at = geometry.indexOf(QStringLiteral("HEIGHT="));
        return at < 0 ? 0 : geometry.mid(at + 7).section(u'\n', 0, 0).toInt();
    }

    // The whole display as a PNG under build/screenshots, for people to look at.
    bool saveScreenshot(const QString& name) const
    {
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        const std::string path = TAVRIN_SCREENSHOT_DIR "/share-host-" + name.toStdString() + ".png";
        return m_display.runClient({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", "1024x768", "-i",
                                    m_display.displayName(), "-frames:v", "1", path}) == 0;
    }

    // Runs xdotool on the display; what it printed.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display.displayName()));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // The window's height once it has kept it for a second; 0 while there is no such window.
    int settledHeight(const QString& title) const
    {
        int height = -1;
        for (int attempt = 0; attempt < 60; ++attempt) {
            const int now = windowHeight(title);
            if (now > 0 && now == height)
                return height;
            height = now;
            QThread::msleep(1000);
        }
        return 0;
    }

    // The exit code and everything printed once the host has ended; -1 when it did not.
    std::pair<int, QString> finish()
    {
        const bool ended = m_host.state() == QProcess::NotRunning || m_host.waitForFinished(60000);
        const int code = ended && m_host.exitStatus() == QProcess::NormalExit ? m_host.exitCode() : -1;
        return {code, QString::fromUtf8(m_host.readAllStandardOutput())};
    }

private:
    const QVXCapture::testing::XvfbServer& m_display;
    QProcess m_host;
};
} // namespace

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
    HostOnDisplay host(display, {QStringLiteral("share"), QStringLiteral("--product"), QStringLiteral("quimbly"), movie});
    host.continueInTheEditor();
    const auto [exitCode, output] = host.finish();
    EXPECT_EQ(exitCode, 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("clipboard: https://"))) << qPrintable(output);
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
}

// The editor shows a remembered login's account at once, while the service
// still checks it with the server: Continue waits for the server's answer.
TEST(ShareHostWithWindows, ContinueClickedWhileTheStoredLoginIsCheckedWaitsForTheLogin)
{
    ShareFixture fixture({QStringLiteral("--fault"), QStringLiteral("stall,method=Tavrin.Auth.Authenticate,seconds=3")});
    if (!fixture.secretsAvailable())
        GTEST_SKIP() << "no secret service";
    QVXCapture::testing::XvfbServer display(1024, 768);
    ASSERT_FALSE(display.displayName().empty());
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    const QString movie = fixture.scratch().filePath(QStringLiteral("media/talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    const qsizetype sessions = sessionsHandedOut(fixture);
    HostOnDisplay host(display, {QStringLiteral("share"), QStringLiteral("--product"), QStringLiteral("quimbly"), movie});
    const QDeadlineTimer deadline(30000);
    while (host.windowHeight(QStringLiteral("Share to Halvorn Tavrin")) == 0 && !deadline.hasExpired())
        QThread::msleep(100);
    ASSERT_EQ(sessionsHandedOut(fixture), sessions) << "the editor is up while the login is still being checked";
    host.continueInTheEditor();
    const auto [exitCode, output] = host.finish();
    EXPECT_EQ(exitCode, 0) << qPrintable(output);
    EXPECT_EQ(output.count(QStringLiteral("clipboard: https://")), 1) << qPrintable(output);
    EXPECT_GT(sessionsHandedOut(fixture), sessions);
    EXPECT_TRUE(fixture.waitForReceived({contents(movie)}));
}

TEST(ShareHostWithWindows, AVideoEditorShareThroughTheSheetGivesTheRenderOptionsAndArrives)
{
    ShareFixture fixture;
    if (!fixture.secretsAvailable())
        GTEST_SKIP() << "no secret service";
    QVXCapture::testing::XvfbServer display(1024, 768);
    ASSERT_FALSE(display.displayName().empty());
    ShareFixture::storeProfile(user, password, QStringLiteral("201"));
    QVariantMap stored = *PropertyList::readDictionary(ShareFixture::storedProfilePath(qEnvironmentVariable("XDG_CONFIG_HOME")));
    stored.insert(QStringLiteral("constrainVideoSize"), true);
    PropertyList::write(ShareFixture::storedProfilePath(qEnvironmentVariable("XDG_CONFIG_HOME")), stored);
    const QString movie = fixture.scratch().filePath(QStringLiteral("media/talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 320, 240, 1));
    const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const struct {
        const char* name;
        QByteArray configuration;
        QStringList told;
    } cases[] = {
        {"render options", R"({})",
         {"option title: Week 2\n", "option description: \n", "option max video height: 720\n",
          "option include quiz: 0\n", "submitted with options\n"}},
        {"title and description only", R"({"answers": ["shareUpdateProgress", "setUploadURL"]})",
         {"submitted: Week 2\n"}},
    };
    qsizetype shares = 0;
    for (const auto& c : cases) {
        const QString configuration = fixture.scratch().write(QStringLiteral("host.json"), c.configuration);
        const qsizetype sessions = sessionsHandedOut(fixture);
        HostOnDisplay host(display, {QStringLiteral("--host-config"), configuration, QStringLiteral("share"),
                                     QStringLiteral("--product"), QStringLiteral("vorlesk"), QStringLiteral("--title"),
                                     QStringLiteral("Week 2"), movie});
        if (shares == 0) {
            waitForTheStoredLogin(fixture, sessions);
            EXPECT_TRUE(host.saveScreenshot(QStringLiteral("video-editor-sheet")));
        }
        host.continueInTheEditor();
        const auto [exitCode, output] = host.finish();
        EXPECT_EQ(exitCode, 0) << c.name << qPrintable(output);
        for (const QString& line : c.told)
            EXPECT_TRUE(output.contains(line)) << c.name << ": " << qPrintable(line) << qPrintable(output);
        if (c.told.size() == 1) {
            EXPECT_FALSE(output.contains(QStringLiteral("option "))) << c.name << qPrintable(output);
        }
        EXPECT_TRUE(output.contains(QStringLiteral("clipboard: https://"))) << c.name << qPrintable(output);
        // Each share sends the movie and its side file once more.
        ++shares;
        const QDeadlineTimer deadline(30000);
        while ((fixture.receivedFiles().count(xmp) < shares || fixture.receivedFiles().count(contents(movie)) < shares) &&
               !deadline.hasExpired())
            QThread::msleep(100);
        EXPECT_EQ(fixture.receivedFiles().count(xmp), shares) << c.name;
        EXPECT_EQ(fixture.receivedFiles().count(contents(movie)), shares) << c.name;
    }
}

TEST(ShareHostWithWindows, SettingsLogInWithAPasswordAndStoreTheRememberedLoginOnClose)
{
    ShareFixture fixture;
    if (!fixture.secretsAvailable())
        GTEST_SKIP() << "no secret service";
    QVXCapture::testing::XvfbServer display(1024, 768);
    ASSERT_FALSE(display.displayName().empty());
    HostOnDisplay host(display, {QStringLiteral("settings")});
    const QString window = QStringLiteral("Sharing Settings");
    const int loginHeight = host.settledHeight(window);
    ASSERT_GT(loginHeight, 0) << "the settings window with the password login";
    EXPECT_TRUE(host.saveScreenshot(QStringLiteral("settings-password-login")));
    // The user name field has the keyboard; the remember box follows the password.
    host.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), user});
    host.xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    host.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), password});
    host.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Return")});
    const QDeadlineTimer deadline(30000);
    while (host.settledHeight(window) == loginHeight && !deadline.hasExpired())
        QThread::msleep(200);
    ASSERT_NE(host.settledHeight(window), loginHeight) << "the account view took the login view's place";
    EXPECT_TRUE(host.saveScreenshot(QStringLiteral("settings-account")));
    host.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    const auto [exitCode, output] = host.finish();
    ASSERT_EQ(exitCode, 0) << qPrintable(output);

    const QVariantMap stored =
        PropertyList::readDictionary(ShareFixture::storedProfilePath(qEnvironmentVariable("XDG_CONFIG_HOME")))
            .value_or(QVariantMap());
    EXPECT_TRUE(stored.value(QStringLiteral("rememberAuthInfo")).toBool());
    EXPECT_EQ(stored.value(QStringLiteral("authInfo")).toMap().value(QStringLiteral("userName")), user);
    EXPECT_FALSE(stored.value(QStringLiteral("tavrinProfile")).toMap().value(QStringLiteral("profileId")).toString().isEmpty())
        << "the account's first upload profile was chosen";
    EXPECT_EQ(KeychainAccess::getPasswordFromKeychainForUser(user, ShareFixture::passwordService()), password)
        << "the password lives in the secret service";
}
