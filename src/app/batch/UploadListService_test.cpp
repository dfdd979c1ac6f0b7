// The upload list against the real uploader service and the development
// server: what the presenter imports arrives on the server byte for byte.
#include "UploadListViewController.h"

#include "DefaultApplications.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "PresentationManager.h"
#include "ReceivedPresentation.h"
#include "SecretServiceSession.h"
#include "ServerLoginProviderProtocol.h"
#include "TavrinAlert.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "USBRecorderManager.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>

#include <sched.h>
#include <sys/stat.h>

namespace {

// Videos go to one profile, images to another; nothing takes both.
constexpr char seed[] = R"({
  "apiKey": "devserver-api-key", "secretKey": "devserver-secret-key", "loginType": "password",
  "serverVersion": "9.2.0", "clientVersion": "1.0.0",
  "users": [{"username": "demo", "password": "demo", "email": "demo@example.invalid", "displayName": "Demo"}],
  "profiles": [
    {"id": "201", "title": "Videos", "supportsImageUploads": "False", "supportsVideoUploads": "True"},
    {"id": "202", "title": "Images", "supportsImageUploads": "True", "supportsVideoUploads": "False"}],
  "folders": {"name": "My Folder", "hash": "f0"}
})";

QString seedFile()
{
    // The file is written on the first call only; later calls, from either test, get the same
    // path.
    static const QString path = processScratch().write(QStringLiteral("batch-seed.json"), seed);
    return path;
}

// One presentation as the server holds it.
struct Received {
    QString title;
    QString profileId;
    QString url;
    // One digest for each file, in the order in which the server lists them.
    QList<QByteArray> md5s;
};

// Every presentation the server holds once each of its files is complete.
std::vector<Received> completePresentations(const DevServerProcess& server)
{
    const QString state = server.statePath();
    QFile stored(state + "/presentations.json");
    // Before anything has arrived there may be no such file, which counts as nothing received and
    // lets the caller ask again.
    if (!stored.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse, such as a file caught half written, gives an empty object and
    // therefore no presentations, so the next poll simply tries again.
    const QJsonObject json = QJsonDocument::fromJson(stored.readAll()).object();
    std::vector<Received> all;
    for (const QJsonValue& value : json["presentations"].toArray()) {
        const QJsonObject presentation = value.toObject();
        Received entry { presentation["metadata"].toObject()["presentationTitle"].toString(),
                         presentation["profileId"].toString(),
                         QStringLiteral("https://%1/presentations/%2")
                             .arg(server.address(), presentation["id"].toString()),
                         {} };
        for (const QJsonValue& file : json["files"].toArray()) {
            // The server lists the files of all presentations in one array, so each one is matched
            // to its presentation by id.
            if (file["presentationId"] != presentation["id"])
                continue;
            const QString bytes = state + "/files/" + file["id"].toString();
            // A file shorter on disk than announced is still arriving. The whole answer is then
            // empty, even if other presentations are complete, so a caller cannot take a partial
            // state for the final one.
            if (QFileInfo(bytes).size() != file["size"].toInteger())
                return {};
            entry.md5s << ReceivedPresentation::md5Of(bytes);
        }
        // The sizes alone are not enough: with two files announced and only one listed so far,
        // that one may be complete while the presentation is not.
        if (entry.md5s.size() != presentation["numFiles"].toInt())
            return {};
        all.push_back(entry);
    }
    return all;
}

std::vector<Received> receivedBy(const DevServerProcess& server, size_t count)
{
    std::vector<Received> all;
    // The wait ends only at exactly this count. After 30 seconds the last answer is returned all
    // the same, so the caller's own check on the size reports what was really there.
    processEventsUntil([&] {
        all = completePresentations(server);
        return all.size() == count;
    }, 30000);
    return all;
}

class UploadListServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The display is started once and kept until the process ends, because the application
        // object connected to it lives on after this suite.
        static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
        qputenv("DISPLAY", display->displayName().c_str());
        // Qt reads the platform and the display when the application object is made, so both
        // variables must be set before testApplication().
        qputenv("QT_QPA_PLATFORM", "xcb");
        testApplication();
    }
    void SetUp() override
    {
        // Logging in stores the password: in a keyring of the test's own.
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        ASSERT_TRUE(m_servers.isRunning());
        std::optional<TavrinError> error;
        // A failed login gives no presenter, which the next assertion catches before a test would
        // submit without one.
        LoginManager::shared().setLoggedInPresenter(
            LoginManager::shared().loginProvider().loginWithUsername("demo", "demo", false, &error));
        ASSERT_TRUE(LoginManager::shared().loggedInPresenter());
        m_list.show();
    }
    // The login manager is shared by the whole process, so the next test must not find this
    // presenter still logged in.
    void TearDown() override { LoginManager::shared().setLoggedInPresenter(nullptr); }

    QString movie(const QString& name)
    {
        const QString path = m_media.filePath(name);
        // One second at ten frames a second makes a tiny video of ten frames. EXPECT is used
        // because an ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(QProcess::execute("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i",
                                                "testsrc=size=320x180:rate=10:d=1", "-c:v", "libx264", "-preset",
                                                "ultrafast", path }),
                  0);
        return path;
    }
    QString image(const QString& name)
    {
        const QString path = m_media.filePath(name);
        // A single frame is written, and ffmpeg takes the image format from the extension of the
        // name.
        EXPECT_EQ(QProcess::execute("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=200x100",
                                                "-frames:v", "1", path }),
                  0);
        return path;
    }

    void importAndWait(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        // Rows may already be listed, so the target is the old count plus the new files; it has to
        // be taken before importVideo adds any.
        const size_t rows = m_list.uploadListItems().size() + paths.size();
        m_list.importVideo(urls);
        ASSERT_TRUE(processEventsUntil([&] {
            const auto& items = m_list.uploadListItems();
            // The count alone would be reached while files are still being prepared, so every row
            // must be completed too. A failed import never gets there and ends in the timeout.
            return items.size() == rows && std::all_of(items.begin(), items.end(), [](const UploadListItemPtr& item) {
                       return item->state() == UploadListItemState::completed;
                   });
        }, 30000));
    }
    void clickSubmitOfRow(int row)
    {
        // The cells are named by their position, starting at 0, so row 2 is the third one listed.
        m_list.findChild<QWidget*>(QStringLiteral("uploadListCell%1").arg(row))
            ->findChild<QPushButton*>("submitButton")
            ->click();
    }

    std::vector<Received> received(size_t count) const { return receivedBy(m_servers.server(), count); }
    const Received* find(const std::vector<Received>& all, const QString& title) const
    {
        const auto found = std::find_if(all.begin(), all.end(), [&](const Received& entry) { return entry.title == title; });
        // The pointer leads into the vector passed in and is good only as long as that vector is.
        return found == all.end() ? nullptr : &*found;
    }

    // Members are made in this order and destroyed in reverse: the servers are up before the list
    // exists and go away after it.
    LoginTestServers m_servers { { "--seed", seedFile() } };
    DefaultApplications m_browser;
    QTemporaryDir m_media;
    UploadListViewController m_list;
};

TEST_F(UploadListServiceTest, VideosAndAnImageArriveByteForByteUnderTheirFileNames)
{
    const QString one = movie("one.mp4");
    // The blank and the capital extension are deliberate: the title expected below is "Second
    // Take", with the space kept and .MOV taken off.
    const QString two = movie("Second Take.MOV");
    const QString board = image("board.png");
    importAndWait({ one, two, board });

    // The image alone fits the image profile and goes at once; so do the two videos.
    clickSubmitOfRow(2);
    // A submitted row leaves the list once it is accepted, so three rows become two; only then
    // does the second submission start, with nothing but videos in it.
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().size() == 2; }, 20000));
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().empty(); }, 20000));
    EXPECT_TRUE(m_list.window()->findChildren<TavrinAlert*>().isEmpty());

    const std::vector<Received> all = received(3);
    ASSERT_EQ(all.size(), 3u);
    const struct {
        QString title;
        QString source;
        QString profileId;
    } expected[] = { { "one", one, "201" }, { "Second Take", two, "201" }, { "board", board, "202" } };
    for (const auto& each : expected) {
        const Received* entry = find(all, each.title);
        ASSERT_NE(entry, nullptr) << qPrintable(each.title);
        EXPECT_EQ(entry->profileId, each.profileId) << qPrintable(each.title);
        // The digest is looked for among several, since a presentation may bring other files
        // along, such as its thumbnail.
        EXPECT_TRUE(entry->md5s.contains(ReceivedPresentation::md5Of(each.source))) << qPrintable(each.title);
    }
    // The image alone is announced with its address; the two videos together without one.
    ASSERT_TRUE(processEventsUntil([&] { return !m_browser.opened().isEmpty(); }, 15000));
    // The condition is never true, so this just runs the event loop for one more second, in which
    // an unwanted second page would still be opened.
    processEventsUntil([] { return false; }, 1000);
    // Joining all opened addresses makes any further one part of the compared text, so this also
    // checks that there was only one.
    EXPECT_EQ(m_browser.opened().join(' ').toStdString(), find(all, "board")->url.toStdString());
}

TEST_F(UploadListServiceTest, AFileGoneFromImportingIsRefusedAndOnlyTheAcceptedOneIsAnnounced)
{
    importAndWait({ movie("kept.mp4"), movie("gone.mp4") });
    // The rows follow the order of the import, so index 1 is gone.mp4. The pointer is held to
    // recognise the presentation after the submission.
    const TavrinPresentationPtr gone = m_list.uploadListItems()[1]->presentation();
    QStringList goneFiles;
    for (const TavrinFilePtr& file : gone->files())
        goneFiles << file->path();
    // The presentation also lists a thumbnail; only the video is to be deleted, and the next line
    // makes sure that exactly one path was found.
    const QStringList movies = goneFiles.filter(QRegularExpression("\\.mp4$"));
    ASSERT_EQ(movies.size(), 1);
    // The import has finished by now, so the loss can only be noticed when the files are handed
    // over.
    ASSERT_TRUE(QFile::remove(movies.first()));

    m_list.findChild<QPushButton*>("submitAllButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().size() == 1; }, 20000));
    // The row left over must be the very presentation that lost its file, not merely some row.
    EXPECT_EQ(m_list.uploadListItems().front()->presentation(), gone);
    // The alert need not be there the moment the accepted row leaves, so it gets a wait of its
    // own.
    ASSERT_TRUE(processEventsUntil([&] { return !m_list.window()->findChildren<TavrinAlert*>().isEmpty(); }, 20000));
    const QList<TavrinAlert*> alerts = m_list.window()->findChildren<TavrinAlert*>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->text().toStdString(), "The uploader was unable to copy the presentation's files.");
    // The refused one keeps what is left of it, its thumbnail.
    for (const QString& path : goneFiles)
        EXPECT_EQ(QFileInfo::exists(path), path != movies.first()) << qPrintable(path);

    // Had the refused presentation reached the server too, the count would be two and this wait
    // would run out.
    const std::vector<Received> all = received(1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().title, "kept");
    // One accepted presentation is announced with its own address, opened in the browser.
    ASSERT_TRUE(processEventsUntil([&] { return !m_browser.opened().isEmpty(); }, 15000));
    EXPECT_EQ(m_browser.opened().join(' ').toStdString(), all.front().url.toStdString());
}

// Every file below the folder with the digest of its bytes.
QMap<QString, QByteArray> digestsBelow(const QString& folder)
{
    QMap<QString, QByteArray> digests;
    // Hidden files are included, so that leftovers under a dotted name show up in the comparison
    // as well.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Keyed by path, two such maps differ if a file was added, removed, renamed or changed in
        // a single byte.
        digests.insert(path, ReceivedPresentation::md5Of(path));
    }
    return digests;
}

// Stands a file where the folder was, until it is put back.
bool replaceByAFile(const QString& folder)
{
    QFile standIn(folder);
    // The order matters: the name is free only after the folder has moved away, and if that rename
    // fails nothing is opened. A plain file in this place keeps anything from being stored below
    // it.
    return QFile::rename(folder, folder + ".away") && standIn.open(QIODevice::WriteOnly);
}

bool putBack(const QString& folder)
{
    // QFile::rename does not overwrite, so the plain file has to go before the folder can return
    // to its name.
    return QFile::remove(folder) && QFile::rename(folder + ".away", folder);
}

// A submission of the drive's recording refused before the service (the
// spool has no Importing folder to take it) or by it (it is gone): the drive
// keeps every file as it was, and the presenter is told.
void expectRefusalsToKeepTheDrive()
{
    const QString importing = FilePaths::importingDirectory();
    const QString socket = FilePaths::uploaderSocketPath();
    // The folder might not exist yet, and then there would be nothing to move away.
    ASSERT_TRUE(QDir().mkpath(importing));
    // Each case pairs a way to break the hand-over with the way to undo it, so the next case and
    // the final submission start from a working set-up.
    const struct {
        const char* name;
        std::function<bool()> refuse;
        std::function<bool()> restore;
    } refusals[] = {
        { "before the service", [&] { return replaceByAFile(importing); }, [&] { return putBack(importing); } },
        { "by the service", [&] { return QFile::rename(socket, socket + ".away"); },
          [&] { return QFile::rename(socket + ".away", socket); } },
    };
    // The state is recorded once before both cases, so the second comparison would also show
    // damage done by the first.
    const QMap<QString, QByteArray> drive = digestsBelow(FilePaths::usbRecordingsDirectory());
    for (const auto& refusal : refusals) {
        // The trace adds the name of the case to each failure below, as both run through the same
        // lines.
        SCOPED_TRACE(refusal.name);
        ASSERT_TRUE(refusal.refuse());
        {
            // Each case gets a fresh list, which must find the recording on the drive again; the
            // braces end its life before the drive is compared.
            UploadListViewController list;
            list.show();
            ASSERT_EQ(list.uploadListItems().size(), 1u);
            list.findChild<QPushButton*>("submitAllButton")->click();
            EXPECT_TRUE(processEventsUntil([&] { return !list.findChildren<TavrinAlert*>().isEmpty(); }, 30000));
            EXPECT_EQ(list.uploadListItems().size(), 1u);
            // Closing comes before the comparison, because it too must leave the recording on the
            // drive.
            list.closeDialog();
        }
        ASSERT_TRUE(refusal.restore());
        EXPECT_EQ(digestsBelow(FilePaths::usbRecordingsDirectory()), drive);
        EXPECT_EQ(PresentationManager().presentationsArray().size(), 1u);
    }
}

// In the copy on the drive: the recording saved there is listed, kept when
// it cannot be sent, then sent and taken off the drive.
void submitTheDrivesRecording()
{
    // This runs in the copied program without the fixture above, so it has to make the application
    // and log in by itself.
    testApplication();
    ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
    const TavrinPresentationPtr recording = TavrinPresentation::tavrinPresentationWithTitle("Week 5", "", "", "Demo");
    recording->setStartTime(QDateTime::currentDateTimeUtc());
    // The parent process makes the video and passes its path in this variable.
    recording->insertFile(TavrinVideoFile::create(qEnvironmentVariable("TAVRIN_TEST_MOVIE"), TavrinFileTypeScreen, 1), 1);
    ASSERT_TRUE(PresentationManager().ensureXmlFileExists());
    ASSERT_TRUE(PresentationManager().addPresentation(*recording));
    const QDir saved(FilePaths::usbRecordingsDirectory());
    // Adding the presentation must have put exactly one video on the drive; later checks count
    // this same file.
    ASSERT_EQ(saved.entryList({ "*.mp4" }, QDir::Files).size(), 1);
    std::optional<TavrinError> error;
    LoginManager::shared().setLoggedInPresenter(
        LoginManager::shared().loginProvider().loginWithUsername("demo", "demo", false, &error));
    ASSERT_TRUE(LoginManager::shared().loggedInPresenter());

    // Without the service's unit the drive cannot hand anything over; closing
    // that list keeps what the drive holds.
    const QString unit = FilePaths::launchDirectory() + "/halvorn-tavrin-uploader.socket";
    ASSERT_TRUE(QFile::rename(unit, unit + ".away"));
    {
        UploadListViewController list;
        list.show();
        ASSERT_EQ(list.uploadListItems().size(), 1u);
        EXPECT_FALSE(list.findChild<QPushButton*>("submitAllButton")->isEnabled());
        EXPECT_FALSE(list.findChild<QWidget*>("uploadListCell0")->findChild<QPushButton*>("submitButton")->isEnabled());
        // isVisibleTo asks whether the button would show along with the list: on the drive no
        // other media can be added.
        EXPECT_FALSE(list.findChild<QPushButton*>("addMediaButton")->isVisibleTo(&list));
        list.closeDialog();
    }
    EXPECT_EQ(PresentationManager().presentationsArray().size(), 1u);
    EXPECT_EQ(saved.entryList({ "*.mp4" }, QDir::Files).size(), 1);
    // The unit must be back before the next step, since a click on a disabled button does nothing
    // and the refusals would wait for an alert in vain.
    ASSERT_TRUE(QFile::rename(unit + ".away", unit));
    expectRefusalsToKeepTheDrive();
    // A failed ASSERT leaves only the function it stands in, so without this check the test would
    // go on with the drive in an unknown state.
    if (::testing::Test::HasFatalFailure())
        return;

    UploadListViewController list;
    list.show();
    ASSERT_EQ(list.uploadListItems().size(), 1u);
    EXPECT_TRUE(list.findChild<QWidget*>("uploadListCell0")->findChild<QPushButton*>("submitButton")->isEnabled());
    auto* submitAll = list.findChild<QPushButton*>("submitAllButton");
    ASSERT_TRUE(submitAll->isEnabled());
    submitAll->click();
    // The row leaves only after the recording was handed over; the checks that follow make sure
    // that both its entry and its video are gone from the drive.
    ASSERT_TRUE(processEventsUntil([&] { return list.uploadListItems().empty(); }, 30000));
    EXPECT_TRUE(list.findChildren<TavrinAlert*>().isEmpty());
    EXPECT_TRUE(PresentationManager().presentationsArray().empty());
    EXPECT_TRUE(saved.entryList({ "*.mp4" }, QDir::Files).isEmpty());
    LoginManager::shared().setLoggedInPresenter(nullptr);
}

int firstProcessorOfOurs()
{
    cpu_set_t allowed;
    // The set starts empty, so if the call below fails the loop finds nothing and 0 is returned.
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        // The first permitted processor is taken instead of simply 0, because taskset fails on one
        // that the process may not use: with 4 and 5 permitted the answer is 4.
        if (CPU_ISSET(processor, &allowed))
            return processor;
    }
    return 0;
}

// Portable mode is read from a folder beside the running program: a copy of
// this program on a drive of another file system than the spool's submits
// the drive's recording, while this one keeps the servers and looks at what
// arrived.
TEST(UploadListPortableTest, ASavedRecordingOnAnotherFileSystemLeavesTheDriveForTheServer)
{
    // The same test plays both parts. The copy on the drive finds itself in portable mode and
    // submits; the program started first goes on below to set everything up.
    if (USBRecorderManager::shared().USBMode())
        return submitTheDrivesRecording();
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir drive(shm + "/tavrin-drive-XXXXXX");
    struct stat driveFolder {}, spoolFolder {};
    if (!drive.isValid() || ::stat(QFile::encodeName(drive.path()).constData(), &driveFolder) != 0)
        GTEST_SKIP() << "no memory file system to stand in for the drive";
    ASSERT_EQ(::stat(QFile::encodeName(processScratch().path()).constData(), &spoolFolder), 0);
    // Two folders with the same device number share a file system, where a plain rename would do
    // and the copying between file systems would go untested.
    if (driveFolder.st_dev == spoolFolder.st_dev)
        GTEST_SKIP() << "the drive and the spool share a file system";
    // The service trusts programs by their real path, so the copy exists first.
    const QString copy = drive.filePath("batch_service_test");
    // QFile::copy carries the permissions over, so the copy can be run.
    ASSERT_TRUE(QFile::copy(InstallationLayout::testProgram(), copy));
    LoginTestServers servers({ "--seed", seedFile() }, { copy });
    ASSERT_TRUE(servers.isRunning());
    // What an installation of the service leaves for the portable recorder to find.
    processScratch().write("usr/lib/halvorn-recorder/halvorn-tavrin-uploader", "");
    processScratch().write("lib/systemd/system/halvorn-tavrin-uploader.socket", "");
    // The folder must exist before the configuration can be opened inside it, as QFile does not
    // create folders.
    QDir(drive.path()).mkpath("Halvorn Recorder");
    QFile configuration(drive.filePath("Halvorn Recorder/USBConfig.xml"));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USBConfig><teamid>TEAM-7</teamid></USBConfig>\n");
    // Closing writes out what is still buffered, so the copy will read a complete configuration.
    configuration.close();
    QTemporaryDir media;
    const QString movie = media.filePath("lecture.mp4");
    ASSERT_EQ(QProcess::execute("ffmpeg", { "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:d=1",
                                            "-c:v", "libx264", "-preset", "ultrafast", movie }),
              0);

    // On one processor, where the global pool has one thread: a hand-over
    // waiting there for work queued behind it would never end.
    QProcess run;
    // The output of the copy goes straight to this program's own, so a failure inside it can be
    // read in the same log.
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starting from the current environment passes on everything set in this process; an empty one
    // would leave the copy without it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAVRIN_TEST_MOVIE", movie);
    run.setProcessEnvironment(environment);
    // The filter restricts the copy to this one test; otherwise it would run the whole suite from
    // the drive.
    run.start("taskset", { "-c", QString::number(firstProcessorOfOurs()), copy, "--gtest_filter=UploadListPortableTest.*" });
    // The wait is also false if taskset could not be started, not only after two minutes without
    // an end.
    ASSERT_TRUE(run.waitForFinished(120000)) << "deadlocked";
    // An exit code means something only after a normal end, so a crash is ruled out first. Code 0
    // then says that the checks in the copy held.
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0);

    const std::vector<Received> all = receivedBy(servers.server(), 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().title, "Week 5");
    // Here the whole list is compared: exactly one file arrived, and it has the same bytes as the
    // video made above, after two moves between file systems.
    EXPECT_EQ(all.front().md5s, QList<QByteArray> { ReceivedPresentation::md5Of(movie) });
}

} // namespace
