// The pre-recorder's question about a recording a crash left behind, its
// rebuild sheet and the resume-or-open dialog, offscreen on real movies.
#include "BackupIndexDump.h"
#include "CrashedRecording.h"
#include "DisplayList.h"
#include "FilePaths.h"
#include "LoginTestServers.h"
#include "ModelHelper.h"
#include "Preferences.h"
#include "PreRecorderViewController.h"
#include "PresentationInfoPlistSerializer.h"
#include "ProgressViewController.h"
#include "RecordingPlistSerializer.h"
#include "RecordingSettings.h"
#include "RecordingSettingsPlistSerializer.h"
#include "Sheet.h"
#include "TavrinAlert.h"
#include "TavrinMediaFile.h"
#include "TestApplication.h"
#include "WindowController.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The directory is asked for at each call, so the path is worked out while a test runs and not
// when the program loads.
QString capturing(const QString& name)
{
    return QDir(FilePaths::capturingDirectory()).filePath(name);
}

// The other names derive from this one: the backup index is temp_1.mp4.bif and the rebuilt movie
// temp_1.recovered.mp4.
const QString movieName = QStringLiteral("temp_1.mp4");

// Each test plants a broken-off recording with leaveBehind, starts a new run with
// showFirstPreRecorder and then clicks alert buttons by position. The outcome is read from the
// files in Capturing, the shared presentation, the settings and the count of review windows.
class PreRecorderRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        processScratch();
        // Without this the first-connection screen would come up over the pre-recorder.
        Preferences::sharedPreferences().setHasContactedServer();
        // Emptied first, so files of an earlier test cannot pass for this test's interrupted
        // recording.
        QDir(FilePaths::capturingDirectory()).removeRecursively();
        QDir().mkpath(FilePaths::capturingDirectory());
        // A bare window takes the place of the review. Making it raises m_reviews, which is how a
        // test sees that the review was opened.
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"), [this] {
            ++m_reviews;
            return new WindowController(new ViewController);
        });
        // The fixture keeps the pointer it gives to the helper, so a test can set the current
        // choice and read what a resume did to it.
        m_settings = RecordingSettings::create();
        m_settings->setCameraId(QStringLiteral("chosen-camera"));
        ModelHelper::sharedHelper().setRecordingSettings(m_settings);
    }
    void TearDown() override
    {
        // This may be the same window as m_window. The QPointer is then null by the next line, and
        // deleting null does nothing.
        delete WindowManager::sharedManager().currentWindowController();
        delete m_window;
    }

    // What a killed recorder leaves: the movie in Capturing, its backup index
    // (unless the movie was closed), and the session file naming both.
    void leaveBehind(bool withBackup, const QByteArray& backupIndex = {}) const
    {
        ploxtesting::runThenCrash(ploxtesting::recordASecondOfScreen, capturing(movieName).toStdString());
        if (!withBackup)
            QFile::remove(capturing(movieName + ".bif"));
        // Null and empty differ here: the default argument is null and keeps the index the
        // recorder wrote, while other bytes replace its whole contents.
        if (!backupIndex.isNull()) {
            QFile index(capturing(movieName + ".bif"));
            ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(backupIndex);
        }
        auto presentation = TavrinPresentation::create();
        presentation->setTitle(QStringLiteral("Left behind"));
        presentation->addFile(TavrinFile::create(capturing(movieName), TavrinFileTypeScreen, 0));
        // The session names the index even when it was removed above, so a closed movie is told by
        // the missing file and not by a missing entry.
        presentation->setCurrentScreenRecordingBackUp(
            TavrinFile::create(capturing(movieName + ".bif"), TavrinFileTypeBackupIndex));
        const QUrl session = *FilePaths::recordingSessionUrl();
        ASSERT_TRUE(PresentationInfoPlistSerializer::writePresentationInfo(*presentation, session));
        ASSERT_TRUE(RecordingPlistSerializer::writeRecording(*presentation, session));
    }

    // A new run's first pre-recorder: the status is decided again.
    void showFirstPreRecorder()
    {
        // The flag is static and outlives the window. Clearing it is what makes this a new run;
        // showPreRecorder alone is a later showing in the same run.
        DisasterRecoveryController::hasCheckedStatus = false;
        // Starts without a movie, so one found in it later was put there by the recovery.
        ModelHelper::sharedHelper().setTavrinPresentation(TavrinPresentation::create());
        showPreRecorder();
    }
    void showPreRecorder()
    {
        delete m_window;
        m_window = new WindowController(new PreRecorderViewController);
        m_window->showWindow();
        // TearDown finds the window again through this registration.
        WindowManager::sharedManager().setCurrentWindowController(m_window);
    }
    PreRecorderViewController* preRecorder() const
    {
        return qobject_cast<PreRecorderViewController*>(m_window->contentViewController());
    }

    // The alert on the window whose message is the text, once it shows.
    TavrinAlert* alertSaying(const QString& text, int milliseconds = 10000) const
    {
        // Stays null when the time runs out, so callers can also use a short wait to show that an
        // alert does not come.
        TavrinAlert* found = nullptr;
        processEventsUntil([&] {
            for (TavrinAlert* alert : m_window->findChildren<TavrinAlert*>()) {
                if (alert->isVisible() && alert->text() == text)
                    found = alert;
            }
            return found != nullptr;
        }, milliseconds);
        return found;
    }
    // The position counts in alertButtons. On the question 0 recovers and 1 discards; on the
    // success alert 0 resumes and 1 opens the review. A failed assertion leaves this helper only,
    // and the calling test runs on.
    static void answer(TavrinAlert* alert, int button)
    {
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->windowModality(), Qt::WindowModal);
        alert->alertButtons().at(button)->click();
    }
    bool progressSheetShows() const
    {
        const auto* sheet = m_window->findChild<Sheet*>();
        // The content decides, since other sheets may hang on the same window.
        return sheet && sheet->isVisible() && qobject_cast<ProgressViewController*>(sheet->contentController());
    }
    QString currentMovie() const
    {
        return ModelHelper::sharedHelper().tavrinPresentation()->currentScreenFile()->path();
    }

    // Outlives the windows, which TearDown closes.
    std::unique_ptr<QVXCapture::testing::XvfbServer> m_xvfb;
    // Clears itself when the window is deleted from elsewhere, which keeps the deletes in
    // showPreRecorder and TearDown from hitting it twice.
    QPointer<WindowController> m_window;
    RecordingSettingsPtr m_settings;
    int m_reviews = 0;
};

// Compared with the alert's whole message, so a change of wording in the pre-recorder must be made
// here too.
const QString question = QStringLiteral("Incomplete recording detected");
const QString recovered = QStringLiteral("Recording Successfully Recovered");

} // namespace

TEST_F(PreRecorderRecoveryTest, RecoverRebuildsUnderTheSheetAndOpenShowsTheReview)
{
    leaveBehind(true);
    showFirstPreRecorder();
    answer(alertSaying(question), 0);
    // Checked with no event processing after the click: the sheet has to be up before the click
    // returns.
    EXPECT_TRUE(progressSheetShows());
    // The wait is longer than the default ten seconds because the movie is being rebuilt
    // meanwhile.
    TavrinAlert* done = alertSaying(recovered, 30000);
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(progressSheetShows());
    EXPECT_EQ(currentMovie(), capturing("temp_1.recovered.mp4"));
    // After a successful rebuild the new movie stands alone; both originals must be gone.
    EXPECT_FALSE(QFile::exists(capturing(movieName)));
    EXPECT_FALSE(QFile::exists(capturing(movieName + ".bif")));
    const auto movie = std::dynamic_pointer_cast<TavrinMediaFile>(ModelHelper::sharedHelper().tavrinPresentation()->currentScreenFile());
    ASSERT_NE(movie, nullptr);
    EXPECT_GT(movie->durationInMilliseconds(), 500u) << "read again from the rebuilt movie";

    answer(done, 1);
    // The review may open only after further events, so the count is waited for.
    EXPECT_TRUE(processEventsUntil([this] { return m_reviews == 1; }));
}

// Resume takes the interrupted recording's display and camera, unless its file cannot be read.
// The displays are those of a private X server with a second monitor: the interrupted
// recording was on one, the current choice is another.
TEST_F(PreRecorderRecoveryTest, ResumeRestoresTheInterruptedSettingsOnlyFromAReadableFile)
{
    if (!QVXCapture::testing::ChildProcess::isInstalled("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    m_xvfb = std::make_unique<QVXCapture::testing::XvfbServer>(640, 480);
    ASSERT_FALSE(m_xvfb->displayName().empty());
    // The geometry puts the monitor 320 pixels wide at x = 320, the right half of the 640 pixel
    // screen. The number after each slash is its size in millimetres.
    ASSERT_EQ(m_xvfb->runClient({"xrandr", "--setmonitor", "right", "320/100x480/100+320+0", "none"}), 0);
    // Must come before the displays are listed, so that they are those of the private server.
    qputenv("DISPLAY", m_xvfb->displayName().c_str());
    const QList<quint32> connected = DisplayList::displays();
    ASSERT_GE(connected.size(), 2);
    // The first is the current choice, the last the one the interrupted recording used.
    const quint32 displays[] = {connected.first(), connected.last()};
    ASSERT_NE(displays[0], displays[1]);

    const QString settingsFile = RecordingSettingsPlistSerializer::recordingSettingsFileURL()->toLocalFile();
    // Null contents leave the written settings file as it is. The second case overwrites it, and
    // then the expected values are those of the current choice: displays[0], chosen-camera and
    // 1.25.
    struct Case {
        const char* name;
        QByteArray contents;
        quint32 screen;
        QString camera;
        double ratio;
    } cases[] = {
        {"readable", {}, displays[1], QStringLiteral("synthetic-camera"), 1.7778},
        {"unreadable", "not a property list", displays[0], QStringLiteral("chosen-camera"), 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto interrupted = RecordingSettings::create();
        interrupted->setScreen(displays[1]);
        interrupted->setCameraId(QStringLiteral("synthetic-camera"));
        interrupted->setCameraAspectRatio(1.7778);
        QDir().mkpath(QFileInfo(settingsFile).path());
        ASSERT_TRUE(RecordingSettingsPlistSerializer(QUrl::fromLocalFile(settingsFile)).writeRecordingSettings(*interrupted));
        if (!c.contents.isNull()) {
            QFile file(settingsFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        // Set again for each case, because the resume in the case before has changed the same
        // object.
        m_settings->setScreen(displays[0]);
        m_settings->setCameraId(QStringLiteral("chosen-camera"));
        m_settings->setCameraAspectRatio(1.25);
        // With no backup index the movie counts as closed, so the answer leads straight to the
        // success alert.
        leaveBehind(false);
        showFirstPreRecorder();
        answer(alertSaying(question), 0);
        TavrinAlert* done = alertSaying(recovered);
        EXPECT_FALSE(progressSheetShows()) << "a closed movie needs no rebuild";
        answer(done, 0);
        EXPECT_EQ(m_settings->screen(), c.screen);
        EXPECT_EQ(m_settings->cameraId(), c.camera);
        // A missing ratio reads as 0 and fails both cases.
        EXPECT_NEAR(m_settings->cameraAspectRatio().value_or(0), c.ratio, 0.0001);
        // Resuming stays in the pre-recorder, so no review may have been made.
        EXPECT_EQ(m_reviews, 0);
        EXPECT_TRUE(m_window->isVisible());
    }
}

TEST_F(PreRecorderRecoveryTest, OnlyDiscardDeletesTheRecording)
{
    leaveBehind(true);
    showFirstPreRecorder();
    TavrinAlert* asked = alertSaying(question);
    ASSERT_NE(asked, nullptr);
    // Escape and closing are both tried, as ways to get rid of the question without picking a
    // button.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(asked, &escape);
    asked->close();
    // The condition is never true, so this simply handles events for 200 ms and gives a wrong
    // deletion time to happen.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(QFile::exists(capturing(movieName)));

    // Unanswered when its window goes: everything stays for the next start.
    showPreRecorder();
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(alertSaying(question, 300), nullptr) << "asked once per run";
    EXPECT_TRUE(QFile::exists(capturing(movieName)));
    EXPECT_TRUE(QFile::exists(capturing(movieName + ".bif")));

    // A new run asks again, which also shows that the unanswered question lost nothing.
    showFirstPreRecorder();
    answer(alertSaying(question), 1);
    EXPECT_FALSE(QFile::exists(capturing(movieName)));
    EXPECT_FALSE(QFile::exists(capturing(movieName + ".bif")));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_reviews, 0);
}

TEST_F(PreRecorderRecoveryTest, AFailedRebuildIsToldAndKeepsTheOriginals)
{
    // The movie is real but its index is nonsense, so the rebuild starts and then fails.
    leaveBehind(true, QByteArray("not a backup index"));
    showFirstPreRecorder();
    answer(alertSaying(question), 0);
    TavrinAlert* failed = alertSaying(QStringLiteral("The recording could not be recovered"), 30000);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->informativeText(), QStringLiteral("Its original files are kept in %1.").arg(FilePaths::capturingDirectory()));
    // Failure must not be followed by the success alert; a tenth of a second is allowed for it to
    // turn up.
    EXPECT_EQ(alertSaying(recovered, 100), nullptr);
    EXPECT_TRUE(QFile::exists(capturing(movieName)));
    EXPECT_TRUE(QFile::exists(capturing(movieName + ".bif")));
    // The presentation goes on naming the original movie, not a half-made rebuilt one.
    EXPECT_EQ(currentMovie(), capturing(movieName));
}
