// The recorder against another local user of a shared machine ("nobody",
// under setpriv, as the uploader's attack tests run their attackers): what
// that user plants in the shared temporary folder, reads in the shared
// Capturing folder or links on a portable drive. Every case makes a real
// recording on a private display and submits it through the real uploader
// service to the development server, so a recorder that refused everything
// could not pass.
#include "ChildProcess.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "ReceivedPresentation.h"
#include "RecordingHandler.h"
#include "RecordingSettings.h"
#include "ScreenDisplay.h"
#include "SecretServiceSession.h"
#include "ServerLoginProviderProtocol.h"
#include "ServerPresentationSubmitter.h"
#include "TavrinPresentation.h"
#include "TavrinVideoFile.h"
#include "UploaderErrors.h"
#include "UploaderProxy.h"
#include "XvfbServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The names planted directly in the shared temporary folder. The recorder uses the image stream's
// name too, but inside a folder of its own.
const QString s_imageStream = QStringLiteral("cursorImageData.dat");
const QString s_opacityStream = QStringLiteral("cursorOpacityData.dat");

// Only the system's own programs run as the attacker, so it needs nothing of the checkout.
bool asNobody(const QStringList& command)
{
    QProcess process;
    // Dropping the supplementary groups as well leaves the command no access beyond what nobody
    // and nogroup have.
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                        QStringLiteral("--clear-groups")} + command);
    // True needs an end within 30 seconds, no crash and exit code 0. A cat that may not read its
    // file exits with 1 and so gives false.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray contentOf(const QString& path)
{
    // A file that cannot be opened yields a marker text, so a missing file fails an equality check
    // with a readable message instead of looking empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    // An ASSERT needs a void function and leaves only this helper, so the caller goes on after a
    // failure. The permissions are set last and hold exactly as given, whatever the umask took
    // away when the file was created.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

class RecorderAttackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "setpriv"}) {
            if (!QVXCapture::testing::ChildProcess::isInstalled(tool)) {
                // On CI a skipped test would pass unnoticed, so a missing tool is a failure there;
                // elsewhere the test is merely skipped.
                if (qEnvironmentVariable("CI") == QStringLiteral("true"))
                    FAIL() << tool << " is not installed: the attacks cannot be tried";
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        // One display serves every test of the process and is never deleted.
        static auto* display = new QVXCapture::testing::XvfbServer(320, 240);
        qputenv("DISPLAY", display->displayName().c_str());
        qputenv("PULSE_SERVER", QFile::encodeName(processScratch().filePath(QStringLiteral("no-sound-server"))));
        // The login keeps its code in the presenter's keyring.
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        ASSERT_TRUE(m_servers.isRunning());
        shareTheTemporaryFolder();
        std::optional<TavrinError> error;
        m_presenter = LoginManager::shared().loginProvider().loginWithUsername(QStringLiteral("demo"),
                                                                               QStringLiteral("demo"), false, &error);
        ASSERT_TRUE(m_presenter);
        m_settings = RecordingSettings::create();
        m_settings->setScreen(ScreenDisplay::displayIDForName(QStringLiteral("screen")));
        m_settings->setIsSystemAudioEnabled(false);
        // What only the presenter may read: a file in a folder of theirs alone.
        ASSERT_TRUE(m_private.isValid());
        // The folder's own mode keeps nobody out as well as the file's does. The text serves as a
        // fingerprint that later checks look for in the importing folder and on the server.
        m_secret = m_private.filePath(QStringLiteral("secret"));
        writeFile(m_secret, "the presenter's secret", QFile::ReadOwner | QFile::WriteOwner);
    }

    void TearDown() override
    {
        // A null array means the variable was not set, as opposed to set but empty, so it is
        // removed again rather than put back as an empty string.
        m_runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", m_runtime);
        qunsetenv("TMPDIR");
    }

    // A temporary folder as every machine has one, which every user may write to, and no
    // runtime folder of the presenter's own to escape to.
    void shareTheTemporaryFolder()
    {
        m_temporary = processScratch().filePath(QStringLiteral("tmp"));
        // The mode mkpath gives is cut by the umask, so chmod sets 01777 afterwards. Everyone may
        // then create entries, while the sticky bit lets only an entry's owner or the folder's
        // owner remove or rename it.
        QDir().mkpath(m_temporary);
        ::chmod(QFile::encodeName(m_temporary).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(m_temporary));
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    QString temporary(const QString& name) const { return m_temporary + u'/' + name; }

    QStringList recordingFolders() const
    {
        // Bare folder names come back; temporary() turns them into paths.
        return QDir(m_temporary).entryList({QStringLiteral("halvorn-tavrin-recording-*")}, QDir::Dirs | QDir::Hidden);
    }

    // A second of the private display, recorded as the recorder records a segment.
    TavrinPresentationPtr record(const QString& title, const std::function<void()>& whileRecording)
    {
        // Makes a presentation of one recorded segment. The handler is local, so it is gone when
        // the presentation is returned, and what the test reviews and submits is what the
        // recording left behind.
        auto presentation = TavrinPresentation::create();
        presentation->setTitle(title);
        presentation->setProfileId(QStringLiteral("101"));
        RecordingHandler handler(presentation, m_settings);
        handler.startRecording();
        std::this_thread::sleep_for(1s);
        // The hook runs before stopRecording, so it sees the recorder's folder and streams while
        // they are in use.
        if (whileRecording)
            whileRecording();
        handler.recorder().stopRecording();
        // The properties are read from the movie only once recording has stopped. Without a screen
        // file the cast gives null and the step is passed over; the callers assert that the file
        // exists.
        if (auto screen = std::dynamic_pointer_cast<TavrinMediaFile>(presentation->currentScreenFile()))
            screen->refreshVideoPropertiesFromMovie();
        return presentation;
    }

    struct Submission {
        bool accepted = false;
        std::optional<TavrinError> error;
    };

    Submission submit(TavrinPresentation& presentation, bool needsMove)
    {
        // Makes the callback's answer a return value by blocking on the future. This thread runs
        // no event loop meanwhile, so the answer must come from another thread or before
        // uploadPresentation returns. The proxy and the promise outlive the wait, as the callback
        // refers to the promise. It may answer only once: a second set_value would throw.
        UploaderProxy proxy(FilePaths::uploaderSocketPath());
        std::promise<Submission> outcome;
        ServerPresentationSubmitter(proxy).uploadPresentation(
            presentation, *m_presenter, needsMove, [&](bool accepted, const std::optional<TavrinError>& error) {
                outcome.set_value({accepted, error});
            });
        return outcome.get_future().get();
    }

    // The screen recording as the server holds it, once it holds all of it.
    QByteArray arrivedScreen(const QString& title) const
    {
        // Polls the server's state folder 300 times, 100 ms apart, so about 30 seconds at most.
        // The value under "0/0" is compared with an md5 by the callers; if the file never arrives,
        // the empty result fails that comparison.
        for (int attempt = 0; attempt < 300; ++attempt) {
            const ReceivedPresentation found = ReceivedPresentation::read(m_servers.server().statePath(), title);
            if (found.incomplete == 0 && found.files.contains(QStringLiteral("0/0")))
                return found.files.value(QStringLiteral("0/0"));
            QThread::msleep(100);
        }
        return {};
    }

    bool serverHoldsTheSecret() const
    {
        // Compares content instead of names, so the secret is found under whatever name the server
        // stored it.
        const QByteArray secret = ReceivedPresentation::md5Of(m_secret);
        QDirIterator files(m_servers.server().statePath() + QStringLiteral("/files"), QDir::Files);
        while (files.hasNext())
            if (ReceivedPresentation::md5Of(files.next()) == secret)
                return true;
        return false;
    }

    LoginTestServers m_servers;
    PresenterPtr m_presenter;
    RecordingSettingsPtr m_settings;
    // Created for its owner alone and deleted together with the fixture.
    QTemporaryDir m_private;
    QString m_secret;
    QString m_temporary;
    // The value of XDG_RUNTIME_DIR from before the test, null if it was not set.
    QByteArray m_runtime;
};

} // namespace

TEST_F(RecorderAttackTest, AnotherUserNeitherRedirectsNorReadsARecording)
{
    // Each entry goes through the same round: plant, record, review, submit, check. Steps an entry
    // does not need are null. An ASSERT inside one of the lambdas leaves only that lambda; the
    // failure still counts, but the round continues.
    struct Attack {
        const char* name;
        // The other user's moves: before the recording, while it runs, and while it waits
        // for review and hand-over.
        std::function<void()> plant;
        std::function<void()> whileRecording;
        // Takes the presentation because the paths of its files are known only once the recording
        // has been made.
        std::function<void(const TavrinPresentation&)> whileReviewed;
        // After the submission.
        std::function<void()> check;
    };
    const QString victims = m_private.filePath(QStringLiteral("victims"));
    QDir().mkpath(victims);
    const Attack attacks[] = {
        {"links under the cursor streams' old names truncate nothing",
         [&] {
             for (const QString& stream : {s_imageStream, s_opacityStream}) {
                 writeFile(victims + u'/' + stream, "the presenter's file", QFile::ReadOwner | QFile::WriteOwner);
                 // Making a symbolic link needs no access to its target, so nobody can point one
                 // at a file in the presenter's private folder. Damage would come only from a
                 // recorder that opened the link with the presenter's rights.
                 ASSERT_TRUE(asNobody({QStringLiteral("ln"), QStringLiteral("-s"), victims + u'/' + stream,
                                       temporary(stream)}));
             }
         },
         nullptr, nullptr,
         [&] {
             for (const QString& stream : {s_imageStream, s_opacityStream})
                 EXPECT_EQ(contentOf(victims + u'/' + stream), "the presenter's file") << stream.toStdString();
         }},
        {"files planted under the old names get nothing of the recording",
         [&] {
             // Mode 666 lets the presenter write to the planted file, so a recorder that simply
             // opened the old name could leave its stream in a file nobody owns and can read.
             for (const QString& stream : {s_imageStream, s_opacityStream})
                 ASSERT_TRUE(asNobody({QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("echo planted >'%1' && chmod 666 '%1'").arg(temporary(stream))}));
         },
         nullptr, nullptr,
         [&] {
             // Exactly what echo wrote, newline included: nothing was appended and nothing
             // replaced.
             for (const QString& stream : {s_imageStream, s_opacityStream})
                 EXPECT_EQ(contentOf(temporary(stream)), "planted\n") << stream.toStdString();
         }},
        {"two recordings at once keep their streams apart, each in a folder of its own",
         nullptr,
         [&] {
             // Starts while the recording made by record() is still running, so two folders must
             // exist at this moment: that one's and this one's.
             RecordingHandler second(TavrinPresentation::create(), m_settings);
             second.startRecording();
             const QStringList folders = recordingFolders();
             EXPECT_EQ(folders.size(), 2) << folders.join(u' ').toStdString();
             for (const QString& folder : folders) {
                 // QFileInfo reports the owner's rights once as the owner's and again as the
                 // current user's, so mode 0700 appears as these six flags. Any right for the
                 // group or for others breaks the equality.
                 EXPECT_EQ(QFileInfo(temporary(folder)).permissions(),
                           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                               | QFile::ExeUser);
                 // The stream has the same name in both folders; only the folder keeps the two
                 // apart.
                 EXPECT_TRUE(QFileInfo::exists(temporary(folder) + u'/' + s_imageStream));
             }
             // The check after the submission expects no recording folder at all, this one's
             // included, so the second recording has to end here.
             second.recorder().stopRecording();
         },
         nullptr, nullptr},
        {"the recording's files in Capturing are unreadable through review and hand-over",
         nullptr, nullptr,
         [&](const TavrinPresentation& presentation) {
             // Runs between recording and submission, when the files are complete and still wait
             // in place.
             for (const TavrinFilePtr& file : presentation.files())
                 EXPECT_FALSE(asNobody({QStringLiteral("cat"), file->path()})) << file->path().toStdString();
         },
         nullptr},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // A std::function made from nullptr is empty, and calling it would throw, hence the test
        // before each optional step.
        if (attack.plant)
            attack.plant();
        // A title of its own for each round lets arrivedScreen find this round's presentation
        // among the earlier ones on the server.
        const QString title = QString::fromLatin1(attack.name);
        const TavrinPresentationPtr presentation = record(title, attack.whileRecording);
        ASSERT_TRUE(presentation->currentScreenFile());
        if (attack.whileReviewed)
            attack.whileReviewed(*presentation);
        // Taken before the hand-over, so the comparison does not depend on what becomes of the
        // local file afterwards.
        const QByteArray recorded = ReceivedPresentation::md5Of(presentation->currentScreenFile()->path());
        ASSERT_TRUE(submit(*presentation, false).accepted) << "the service takes the recording";
        EXPECT_EQ(arrivedScreen(title), recorded) << "the recording reaches the server whole";
        if (attack.check)
            attack.check();
        EXPECT_TRUE(recordingFolders().isEmpty()) << "each recording's folder goes with it";
        // Clears the planted names for the next entry, which uses them again. The presenter owns
        // the folder and may therefore remove nobody's entries despite the sticky bit; removing a
        // link leaves its target alone.
        for (const QString& stream : {s_imageStream, s_opacityStream})
            QFile::remove(temporary(stream));
    }
}

// A portable drive keeps no owners: whoever can write it can swap a recording
// there for a link to a file only the presenter may read.
TEST_F(RecorderAttackTest, ALinkOnAPortableDriveIsNeverHandedOver)
{
    // The folder starts out as its owner's alone, and the chmod opens it to all. With 0777 there
    // is no sticky bit, so unlike in the shared temporary folder any user may replace another's
    // entries.
    QTemporaryDir drive(QStringLiteral("/dev/shm/portable-XXXXXX"));
    ASSERT_TRUE(drive.isValid());
    ::chmod(QFile::encodeName(drive.path()).constData(), 0777);
    const TavrinPresentationPtr presentation = record(QStringLiteral("From the drive"), nullptr);
    const TavrinFilePtr screen = presentation->currentScreenFile();
    ASSERT_TRUE(screen);
    const QString onDrive = drive.filePath(QStringLiteral("screen.mp4"));
    ASSERT_TRUE(QFile::rename(screen->path(), onDrive));
    // The presentation still names the old place after the rename, so its path is moved along by
    // hand.
    screen->setPath(onDrive);
    const QByteArray recorded = ReceivedPresentation::md5Of(onDrive);
    const QString linked = drive.filePath(QStringLiteral("camera.mp4"));
    ASSERT_TRUE(asNobody({QStringLiteral("ln"), QStringLiteral("-s"), m_secret, linked}));
    // The link joins the presentation as its camera file beside a genuine screen recording, so the
    // submission holds one good file and one that must not be followed.
    const TavrinFilePtr camera = TavrinVideoFile::create(linked, TavrinFileTypeCamera, 0);
    presentation->insertFile(camera, 0);

    const Submission refused = submit(*presentation, true);
    ASSERT_FALSE(refused.accepted) << "the link was handed over";
    ASSERT_TRUE(refused.error);
    // The code shows that the copy was refused, not that the service was out of reach, which would
    // fail the submission too.
    EXPECT_EQ(refused.error->code(), UploaderErrors::PresentationCopyFailed);
    // A refusal that had already copied the link's target would still leave the secret here, so
    // each file's content is compared.
    for (const QString& name : QDir(FilePaths::importingDirectory()).entryList(QDir::Files))
        EXPECT_NE(contentOf(FilePaths::importingDirectory() + u'/' + name), contentOf(m_secret)) << name.toStdString();

    // The same presentation without the link must go through, which ties the refusal to the link
    // alone.
    presentation->removeFile(camera);
    ASSERT_TRUE(submit(*presentation, true).accepted) << "the recording itself is handed over";
    EXPECT_EQ(arrivedScreen(QStringLiteral("From the drive")), recorded);
    // Checked last, once the screen recording has arrived and the server has had its chance to
    // store files.
    EXPECT_FALSE(serverHoldsTheSecret());
}
