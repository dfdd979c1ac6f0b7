/*
 * Drives the window between a recording and the pre-recorder through its buttons, its public calls
 * and the window manager, then checks what reached the submitter, what is left on disk and which
 * window is current. Recordings are copied test movies below a temporary folder, and the submitter
 * and server status are swapped in before a window opens. The window works through the event loop,
 * so the tests poll a condition with a timeout, or spin for a fixed time to show that nothing
 * happens. The submitter's state is static and outlives windows and tests, so it is reset in each
 * setup and between the passes of loops that hand over repeatedly.
 */
#include "PostRecorderViewController.h"

#include "AppDelegate.h"
#include "CompositionPlayer.h"
#include "FilePaths.h"
#include "HardwareDetector.h"
#include "LoginManager.h"
#include "LoginViewController.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "PlayerView.h"
#include "PresentationDetailsViewController.h"
#include "PresentationManager.h"
#include "ProgressViewController.h"
#include "RecordingSettings.h"
#include "RevulyticsHelper.h"
#include "Sheet.h"
#include "TavrinAlert.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "TestMovies.h"
#include "USBRecorderManager.h"
#include "WindowController.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using QVXCapture::testing::ChildProcess;
using QVXCapture::testing::XvfbServer;

namespace {

// Stands in for the uploader service: notes what it was handed and answers
// from another thread, or holds the answer until the test gives it.
class FakeSubmitter : public PresentationSubmissionProtocol {
public:
    // Taken at the moment of the call, because the window goes on working with the same
    // presentation afterwards. The list of thumbnails can therefore still be checked once the
    // window has ended.
    struct HandOver {
        quint64 startTrim = 0;
        quint64 endTrim = 0;
        TavrinFileList thumbnails;
    };
    // The defaults accept at once and without an error. Assigning an empty State also drops a held
    // completion and the hand-overs noted so far.
    struct State {
        bool accepted = true;
        std::optional<TavrinError> error;
        bool hold = false;
        std::vector<HandOver> handOvers;
        Completion held;
    };
    // Shared by all instances: the window gets its submitter from the factory, so a test has no
    // pointer to the one in use.
    static State& state()
    {
        static State shared;
        return shared;
    }

    // Succeeds without touching the error, so usage data cannot stop a submission here.
    bool submitUsageData(const QString&, std::optional<TavrinError>*) override { return true; }
    void uploadPresentation(TavrinPresentation& presentation, const Presenter&, bool needsMove,
                            Completion completion) override
    {
        EXPECT_FALSE(needsMove);
        state().handOvers.push_back({ presentation.startTrimTime(), presentation.endTrimTime(),
                                      presentation.filesForType(TavrinFileTypeThumbnail) });
        // Nothing is answered now, so the window stays in its handing-over state until the test
        // calls the held completion itself.
        if (state().hold) {
            state().held = std::move(completion);
            return;
        }
        // The answer is copied into the closure on the calling thread, so the worker does not read
        // the shared state while a test resets it. Running the completion on a pool thread makes
        // the window bring the answer back to the main thread.
        QThreadPool::globalInstance()->start([completion, accepted = state().accepted, error = state().error] {
            completion(accepted, error);
        });
    }
};

// Offscreen, every folder below a fresh temporary one; the pre-recorder is a
// plain stand-in, the service a fake and the server's status the test's.
class PostRecorderTest : public ::testing::Test {
protected:
    // The environment comes first, so that the application and the folders made later are set up
    // below the temporary root. The replacements must be in place before the first window opens.
    void SetUp() override
    {
        for (const char* variable : { "HALVORN_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME" })
            setenv(variable, m_root.path().toUtf8().constData(), 1);
        testApplication();
        // Static state survives the previous test, with its hand-overs and perhaps a held
        // completion.
        FakeSubmitter::state() = {};
        PostRecorderViewController::setSubmissionFactory([] { return std::make_unique<FakeSubmitter>(); });
        // Reads the member at each call, so a test can change the server's status while a window
        // is open. It captures the fixture, which is why TearDown has to take it out again.
        PostRecorderViewController::setConnectionCheck([this] { return m_connected; });
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] {
            auto* standIn = new ViewController;
            standIn->setObjectName(QStringLiteral("preRecorderStandIn"));
            return new WindowController(standIn);
        });
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"),
                                          [] { return new WindowController(new PostRecorderViewController); });
        // With a presenter logged in, a title and a profile, a submission runs through without any
        // sheet. Tests of the sheets take one of these away.
        LoginManager::shared().setLoggedInPresenter(Presenter::create("ada", "Ada L.", "ada@example.com", "code"));
    }

    // The window goes first, while the submitter and the status check it may use are still in
    // place. The current pointer is cleared straight after, so nothing later meets a deleted
    // controller; deleting null does nothing.
    void TearDown() override
    {
        delete WindowManager::sharedManager().currentWindowController();
        WindowManager::sharedManager().setCurrentWindowController(nullptr);
        LoginManager::shared().setLoggedInPresenter(nullptr);
        PostRecorderViewController::setSubmissionFactory(nullptr);
        PostRecorderViewController::setConnectionCheck(nullptr);
        // Takes away the model set by the old-computer test, which would otherwise send later
        // tests down the path without picture-in-picture.
        HardwareDetector::overrideSysValue(QStringLiteral("hw.model"), std::nullopt);
        // Runs what the closing window left queued while the fixture still exists.
        QCoreApplication::processEvents();
    }

    // Copies of the shared test movies in the capturing folder, a camera beside each screen segment.
    TavrinPresentationPtr recording(int segments, bool camera, double seconds = 2)
    {
        const TavrinPresentationPtr presentation = TavrinPresentation::create();
        // Title and profile are both filled in, since a submission outside portable mode stops at
        // the details sheet without them.
        presentation->setTitle(QStringLiteral("Lecture 1"));
        presentation->setProfileId(QStringLiteral("profile-1"));
        QDir().mkpath(FilePaths::capturingDirectory());
        // Screen and camera of one segment share a sequence number. Two segments with a camera
        // give four files, numbered 0, 0, 1, 1, and with the default length a recording of 4
        // seconds.
        for (int sequence = 0; sequence < segments; ++sequence) {
            // The screen is red and the camera green, so a test can tell from one pixel which of
            // them is shown.
            presentation->addFile(TavrinVideoFile::create(
                copied(m_movies.make("red", 1920, 1080, seconds, 660)), TavrinFileTypeScreen, sequence));
            if (camera)
                presentation->addFile(TavrinVideoFile::create(
                    copied(m_movies.make("green", 1024, 576, seconds)), TavrinFileTypeCamera, sequence));
        }
        return presentation;
    }

    // Each file of a recording is a copy of its own, because the window deletes files when it ends
    // and the shared movies must survive that.
    QString copied(const QString& movie)
    {
        // The counter keeps names apart across several recordings in one test: segment-0.mov,
        // segment-1.mov and so on. QFile::copy refuses to overwrite, so a repeated name would fail
        // the expectation below.
        const QString path = FilePaths::capturingDirectory() + QStringLiteral("/segment-%1.mov").arg(m_copies++);
        EXPECT_TRUE(QFile::copy(movie, path));
        return path;
    }

    // Goes through the window manager as the program does, so the new window becomes the current
    // one. The result is null if something else ended up there.
    static PostRecorderViewController* open(const TavrinPresentationPtr& presentation)
    {
        WindowManager::sharedManager().showPostRecorder(presentation);
        return postRecorder();
    }

    static PostRecorderViewController* postRecorder()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        return current ? qobject_cast<PostRecorderViewController*>(current->contentViewController()) : nullptr;
    }

    static bool backOnPreRecorder()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        return current && current->contentViewController()->objectName() == QStringLiteral("preRecorderStandIn");
    }

    // Needs a current window. Only a visible alert counts, because an answered one may remain a
    // child for a while.
    static TavrinAlert* alertSheet()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        for (TavrinAlert* alert : current->findChildren<TavrinAlert*>())
            if (alert->isVisible())
                return alert;
        return nullptr;
    }

    // Gives null after five seconds without an alert, so callers test the result instead of
    // hanging.
    static TavrinAlert* waitForAlert()
    {
        processEventsUntil([] { return alertSheet() != nullptr; }, 5000);
        return alertSheet();
    }

    // Answers the open alert with its button at the position (0 answers 1000).
    static void answerAlert(int position)
    {
        TavrinAlert* alert = waitForAlert();
        // A failed assertion here ends only this helper; the calling test carries on with its own
        // checks.
        ASSERT_NE(alert, nullptr);
        // Without buttons of its own the alert shows a single OK.
        if (alert->alertButtons().isEmpty())
            alert->accept();
        else
            alert->alertButtons().at(position)->click();
        // Lets whatever the closing alert has queued run before the caller looks at windows and
        // files.
        QCoreApplication::processEvents();
    }

    // Looks for a visible sheet whose content has the requested type. Null therefore also serves
    // as the proof that a certain sheet is closed or never opened.
    template <typename Content>
    static Content* sheetContent()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        for (Sheet* sheet : current->findChildren<Sheet*>())
            if (sheet->isVisible())
                if (auto* content = qobject_cast<Content*>(sheet->contentController()))
                    return content;
        return nullptr;
    }

    // An empty presentation counts as false, so a recording that has lost its list of files cannot
    // pass as kept.
    static bool allFilesExist(const TavrinPresentation& presentation)
    {
        for (const TavrinFilePtr& file : presentation.files())
            if (!QFile::exists(file->path()))
                return false;
        return !presentation.files().empty();
    }

    // Takes a list instead of the presentation, so a test can pass one it saved before the window
    // changed anything. An empty list gives true.
    static bool noFileExists(const TavrinFileList& files)
    {
        return std::none_of(files.begin(), files.end(),
                            [](const TavrinFilePtr& file) { return QFile::exists(file->path()); });
    }

    // Tests that set trim times or press Trim wait for this first, since both work on the loaded
    // player.
    static bool readyForDisplay(PostRecorderViewController* window)
    {
        return processEventsUntil([window] { return window->playerView()->isReadyForDisplay(); }, 15000);
    }

    // Events queued for the analytics server, whose kit never starts here.
    static QByteArray queuedEvents()
    {
        // All queued files are joined, one to a line, and callers count an event's name in the
        // text. They compare with a count taken earlier, because opening a window already queues
        // events.
        QByteArray events;
        const QString queue = RevulyticsHelper::shared().revulyticsInstance()->queueDirectory();
        for (QDirIterator files(queue, QDir::Files); files.hasNext();) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                events += file.readAll() + '\n';
        }
        return events;
    }

    // googletest builds a new fixture for each test, so every test starts with an empty folder,
    // and the folder is removed with the fixture.
    QTemporaryDir m_root;
    TestMovies m_movies;
    int m_copies = 0;
    // What the connection check answers; true unless a test plays offline.
    bool m_connected = true;
};

TEST_F(PostRecorderTest, UntrimmedSubmissionStoresTheWholeRecordingAndEndsOnThePreRecorder)
{
    const TavrinPresentationPtr presentation = recording(2, true);
    // Made current so that the last check can see another presentation take its place.
    ModelHelper::sharedHelper().setTavrinPresentation(presentation);
    PostRecorderViewController* window = open(presentation);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->submissionView()->isVisible());
    EXPECT_FALSE(window->testView()->isVisible());
    EXPECT_EQ(window->submissionView()->height(), 250);
    ASSERT_TRUE(readyForDisplay(window));
    // The player counts in microseconds and the presentation in milliseconds: two segments of 2
    // seconds are 4000000 here and about 4000 below.
    EXPECT_EQ(window->playerView()->player()->duration(), 4000000) << "both segments joined";
    // Saved before submitting, because the submission adds a thumbnail to the presentation; that
    // one is checked separately.
    const TavrinFileList recorded = presentation->files();
    const quint64 duration = presentation->durationInMilliseconds();
    EXPECT_NEAR(double(duration), 4000.0, 100.0);

    window->submitButton()->click();
    ASSERT_TRUE(processEventsUntil([this] { return backOnPreRecorder(); }));
    ASSERT_EQ(FakeSubmitter::state().handOvers.size(), 1u);
    const FakeSubmitter::HandOver& handOver = FakeSubmitter::state().handOvers.front();
    // Untrimmed still means a stored range: the end is the full length in milliseconds, not the 0
    // of a presentation without trim times.
    EXPECT_EQ(handOver.startTrim, 0u);
    EXPECT_EQ(handOver.endTrim, duration);
    ASSERT_EQ(handOver.thumbnails.size(), 1u);
    EXPECT_EQ(handOver.thumbnails.front()->sequence(), 0u);
    EXPECT_TRUE(noFileExists(recorded)) << "submitted files are the service's now";
    EXPECT_TRUE(noFileExists(handOver.thumbnails));
    EXPECT_FALSE(QFile::exists(FilePaths::recordingSessionUrl()->toLocalFile()));
    EXPECT_NE(ModelHelper::sharedHelper().tavrinPresentation(), presentation) << "a new presentation is current";
}

// The thumbnail is frame 0 of the first screen file, 320 pixels wide in its
// proportions, as a PNG in the capturing folder.
TEST_F(PostRecorderTest, ThumbnailIsFrameZeroAt320By180)
{
    const TavrinPresentationPtr presentation = recording(1, false);
    // A refusal keeps the window and its files, so the thumbnail is still on disk to be examined.
    FakeSubmitter::state().accepted = false;
    PostRecorderViewController* window = open(presentation);
    window->submit();
    ASSERT_TRUE(processEventsUntil([] { return !FakeSubmitter::state().handOvers.empty(); }));
    const TavrinFilePtr thumbnail = presentation->thumbnailFile();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(QFileInfo(thumbnail->path()).absolutePath(), FilePaths::capturingDirectory());
    EXPECT_TRUE(thumbnail->path().endsWith(QStringLiteral(".png")));
    QFile file(thumbnail->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 24 bytes cover 8 of signature, 4 of chunk length, 4 of chunk type and two big-endian numbers
    // of 4 bytes each. The height follows from the proportions: 1080 * 320 / 1920 = 180, which is
    // b4 in hex.
    const QByteArray head = file.read(24);
    // PNG signature, then the header chunk: width 320, height 180.
    EXPECT_EQ(head.toHex(), QByteArray("89504e470d0a1a0a0000000d49484452000001400000" "00b4"));
    // (160,90) is the middle of 320 by 180. The limits are loose because encoding the movie shifts
    // the pure red a little.
    const QImage image(thumbnail->path());
    const QColor centre = image.pixelColor(160, 90);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);

    // Refused without an error: the window stays, and a second try adds a second thumbnail.
    ASSERT_TRUE(processEventsUntil([window] { return !window->isHandingOver(); }));
    EXPECT_EQ(postRecorder(), window);
    EXPECT_TRUE(allFilesExist(*presentation));
    EXPECT_TRUE(QFile::exists(FilePaths::recordingSessionUrl()->toLocalFile())) << "kept for a crash";
    window->submit();
    ASSERT_TRUE(processEventsUntil([] { return FakeSubmitter::state().handOvers.size() == 2; }));
    // The first try's thumbnail stays in the presentation, so each refused try leaves one more.
    EXPECT_EQ(presentation->filesForType(TavrinFileTypeThumbnail).size(), 2u);
}

// Spoils the first screen file, the one the thumbnail is taken from, before the window opens. The
// second segment stays a valid movie.
TEST_F(PostRecorderTest, AThumbnailThatCannotBeMadeLeavesNothingBehindAndTheSubmissionGoesOn)
{
    const TavrinPresentationPtr presentation = recording(2, false);
    QFile notAMovie(presentation->screenFiles().front()->path());
    ASSERT_TRUE(notAMovie.open(QIODevice::WriteOnly | QIODevice::Truncate));
    notAMovie.write("not a movie");
    notAMovie.close();
    // Holding the answer keeps the window from ending, so the search for PNG files sees the folder
    // as it was at the hand-over and not after a clean-up.
    FakeSubmitter::state().hold = true;
    PostRecorderViewController* window = open(presentation);
    window->submit();
    ASSERT_TRUE(processEventsUntil([] { return !FakeSubmitter::state().handOvers.empty(); }));
    EXPECT_TRUE(presentation->filesForType(TavrinFileTypeThumbnail).empty());
    EXPECT_EQ(QDir(FilePaths::capturingDirectory()).entryList({ QStringLiteral("*.png") }), QStringList());
    // Gives the outstanding answer, so the hand-over is not left open when the fixture goes.
    FakeSubmitter::state().held(false, std::nullopt);
}

// Over half trimmed asks, under a second refuses; only the warning's OK goes on.
TEST_F(PostRecorderTest, TrimAlertsDecideWhetherTheSubmissionGoesOn)
{
    // Start and end are microseconds in a recording of 4 seconds. The answer is the position of
    // the alert's button, or -1 where no alert may come up.
    struct Case {
        const char* name;
        MediaTime start;
        MediaTime end;
        int answer;
        bool handedOver;
    };
    // Of 4 seconds, the first case keeps 0.5, which is refused although it is also over half
    // trimmed. The second keeps 1.5 and cuts 2.5, so it asks. The third keeps exactly 1 second,
    // which is enough, and asks because 3 are cut. The last cuts only 0.4 and goes straight on.
    const Case cases[] = {
        { "under a second, OK", 1000000, 1500000, 0, false },
        { "over half, Cancel", 0, 1500000, 0, false },
        { "over half, OK", 500000, 1500000, 1, true },
        { "under half", 200000, 3800000, -1, true },
    };
    for (const Case& trim : cases) {
        SCOPED_TRACE(trim.name);
        FakeSubmitter::state() = {};
        // Refusing leaves the window open after a hand-over, so it can still be asked below
        // whether its answer has come.
        FakeSubmitter::state().accepted = false;
        const TavrinPresentationPtr presentation = recording(2, false);
        PostRecorderViewController* window = open(presentation);
        ASSERT_TRUE(readyForDisplay(window));
        // The player's reverse end is the start of the kept stretch and its forward end is the
        // end, just as the trim mode leaves them.
        window->playerView()->player()->setReversePlaybackEndTime(trim.start);
        window->playerView()->player()->setForwardPlaybackEndTime(trim.end);
        window->submit();
        if (trim.answer >= 0)
            answerAlert(trim.answer);
        // The result is ignored on purpose. Where nothing may be handed over, this only gives a
        // wrong hand-over half a second to show up before the count is checked.
        processEventsUntil([] { return !FakeSubmitter::state().handOvers.empty(); }, trim.handedOver ? 10000 : 500);
        ASSERT_EQ(FakeSubmitter::state().handOvers.size(), trim.handedOver ? 1u : 0u);
        if (trim.handedOver) {
            // Stored times are milliseconds: 500000 to 1500000 on the player arrives as 500 to
            // 1500.
            EXPECT_EQ(FakeSubmitter::state().handOvers.front().startTrim, quint64(trim.start / 1000));
            EXPECT_EQ(FakeSubmitter::state().handOvers.front().endTrim, quint64(trim.end / 1000));
        } else {
            EXPECT_EQ(presentation->endTrimTime(), 0u) << "nothing stored";
            EXPECT_TRUE(window->isSubmitting()) << "a stopped submission stays asked for";
        }
        // Waits for the refusal before the next case resets the state and replaces the window.
        // Where nothing was handed over it returns at once.
        processEventsUntil([window] { return !window->isHandingOver(); });
    }
}

// Answers the question with No and then with Yes. The checks come in pairs, so a pass in which
// nothing happened, or in which only some files went, is caught.
TEST_F(PostRecorderTest, DiscardDeletesEverythingOnlyOnYes)
{
    for (const bool confirm : { false, true }) {
        SCOPED_TRACE(confirm);
        const TavrinPresentationPtr presentation = recording(1, true);
        ModelHelper::sharedHelper().setTavrinPresentation(presentation);
        // No recording session has run here, so the session file is made by hand. The folder comes
        // first because QFile does not create one, and the temporary QFile closes at the end of
        // its statement, leaving an empty file.
        const QString session = FilePaths::recordingSessionUrl()->toLocalFile();
        QDir().mkpath(QFileInfo(session).absolutePath());
        QFile(session).open(QIODevice::WriteOnly);
        PostRecorderViewController* window = open(presentation);
        window->discardButton()->click();
        // The button at position 1 confirms, the one at 0 keeps the recording.
        answerAlert(confirm ? 1 : 0);
        EXPECT_EQ(backOnPreRecorder(), confirm);
        EXPECT_EQ(allFilesExist(*presentation), !confirm);
        EXPECT_EQ(noFileExists(presentation->files()), confirm);
        EXPECT_EQ(QFile::exists(session), !confirm);
        EXPECT_EQ(ModelHelper::sharedHelper().tavrinPresentation() != presentation, confirm);
    }
}

} // namespace

namespace {

TEST_F(PostRecorderTest, TheServiceAnswerDecidesHowTheWindowEnds)
{
    // The description must appear as the alert's text and the recovery suggestion as its
    // informative text; both are compared below.
    const TavrinError unreachable(QStringLiteral("UploaderDomain"), 7,
                                  { { TavrinLocalizedDescriptionKey, QStringLiteral("The uploader service could not be reached.") },
                                    { TavrinLocalizedRecoverySuggestionKey, QStringLiteral("Start it and try again.") } });
    // A null alertText means the window settles without a question, so its end is checked directly
    // after the answer.
    struct Case {
        const char* name;
        bool accepted;
        std::optional<TavrinError> error;
        bool connected;
        const char* alertText;
        bool ends;
    };
    // Acceptance ends the window, offline only after an alert about the saved presentation. A
    // refusal keeps the window and the files, and shows an alert only if the service gave an
    // error.
    const Case cases[] = {
        { "accepted online", true, std::nullopt, true, nullptr, true },
        { "accepted offline", true, std::nullopt, false, "Your presentation was successfully saved!", true },
        { "refused with an error", false, unreachable, true, "The uploader service could not be reached.", false },
        { "refused without one", false, std::nullopt, true, nullptr, false },
    };
    for (const Case& answer : cases) {
        SCOPED_TRACE(answer.name);
        FakeSubmitter::state() = {};
        FakeSubmitter::state().accepted = answer.accepted;
        FakeSubmitter::state().error = answer.error;
        const TavrinPresentationPtr presentation = recording(1, false);
        PostRecorderViewController* window = open(presentation);
        // Changed after the window has opened: the status that counts for the alert is the one
        // during the submission, not the one at the start.
        m_connected = answer.connected;
        window->submit();
        ASSERT_TRUE(processEventsUntil([window] { return !window->isHandingOver(); }));
        EXPECT_EQ(sheetContent<ProgressViewController>(), nullptr) << "the progress sheet closes";
        if (answer.alertText) {
            TavrinAlert* alert = waitForAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), QString::fromUtf8(answer.alertText));
            if (answer.error) {
                EXPECT_EQ(alert->icon(), QMessageBox::Critical);
                EXPECT_EQ(alert->informativeText(), QStringLiteral("Start it and try again."));
            }
            // An accepted recording still waits for the alert's answer before the window is
            // replaced, so the presenter gets to read it.
            EXPECT_FALSE(backOnPreRecorder()) << "the alert comes first";
            answerAlert(0);
        }
        EXPECT_EQ(backOnPreRecorder(), answer.ends);
        EXPECT_EQ(noFileExists(presentation->screenFiles()), answer.ends);
        if (!answer.ends) {
            EXPECT_TRUE(allFilesExist(*presentation)) << "the presenter can try again";
            EXPECT_EQ(postRecorder(), window);
        }
    }
}

// The diagnostics wait turns the event loop, and the answer comes later: a
// second press must not hand the recording over twice or discard it meanwhile,
// and an answer for a window that has gone is dropped.
TEST_F(PostRecorderTest, WhileHandedOverSubmitAndDiscardDoNothingAndALateAnswerIsDropped)
{
    // The held answer stretches the hand-over as long as the test needs to press the other
    // buttons.
    FakeSubmitter::state().hold = true;
    const TavrinPresentationPtr presentation = recording(1, false);
    PostRecorderViewController* window = open(presentation);
    window->submit();
    ASSERT_TRUE(processEventsUntil([] { return !FakeSubmitter::state().handOvers.empty(); }));
    EXPECT_TRUE(window->isHandingOver());
    window->submit();
    window->discard();
    // The condition is never true, so this simply turns the event loop for 300 milliseconds and
    // lets a wrong second hand-over or alert appear.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(FakeSubmitter::state().handOvers.size(), 1u);
    EXPECT_EQ(alertSheet(), nullptr) << "no discard question";

    WindowManager::sharedManager().showPreRecorder();
    // Runs pending deleteLater calls now, so that the answer below arrives after the window's
    // destruction and not just after its replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An acceptance is the telling answer here: in a living window it would delete the files,
    // which must all still exist below.
    FakeSubmitter::state().held(true, std::nullopt);
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(allFilesExist(*presentation));
    EXPECT_TRUE(backOnPreRecorder());
}

// The submission stays asked for while the login sheet is open, and the login notification resumes
// it without a second press.
TEST_F(PostRecorderTest, LoggedOutTheLoginSheetOpensAndTheSubmissionGoesOnAfterTheLogin)
{
    LoginManager::shared().setLoggedInPresenter(nullptr);
    PostRecorderViewController* window = open(recording(1, false));
    window->submit();
    EXPECT_NE(sheetContent<LoginViewController>(), nullptr);
    EXPECT_TRUE(window->isSubmitting());
    // Posted while nobody is logged in: the window has to look at the login itself and not take
    // the notification as proof.
    NotificationCenter::defaultCenter().post(loginNotification);
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(FakeSubmitter::state().handOvers.empty()) << "a notification without a login";

    LoginManager::shared().setLoggedInPresenter(Presenter::create("ada", "Ada L.", "ada@example.com", "code"));
    NotificationCenter::defaultCenter().post(loginNotification);
    EXPECT_TRUE(processEventsUntil([] { return FakeSubmitter::state().handOvers.size() == 1; }));
}

// The login sheet closed without a login gives the submission up: a login made
// later, from the toolbar say, sends nothing until Submit is pressed again.
TEST_F(PostRecorderTest, ALoginAfterTheLoginSheetWasCancelledSendsNothing)
{
    // The presenter is removed before the window opens, so Submit leads to the login sheet.
    LoginManager::shared().setLoggedInPresenter(nullptr);
    PostRecorderViewController* window = open(recording(1, false));
    window->submit();
    LoginViewController* login = sheetContent<LoginViewController>();
    ASSERT_NE(login, nullptr);
    login->cancelOperation();
    // Unlike a stopped trim alert or a cancelled details sheet, a cancelled login withdraws the
    // request. Without that, the later notification would send the recording by itself.
    ASSERT_TRUE(processEventsUntil([&] { return !window->isSubmitting(); }));

    LoginManager::shared().setLoggedInPresenter(Presenter::create("ada", "Ada L.", "ada@example.com", "code"));
    NotificationCenter::defaultCenter().post(loginNotification);
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(FakeSubmitter::state().handOvers.empty());
    // Now that a presenter is logged in, the same window submits without another sheet.
    window->submit();
    EXPECT_TRUE(processEventsUntil([] { return FakeSubmitter::state().handOvers.size() == 1; }));
}

// A missing title, or a missing profile outside portable mode, asks for them
// in a sheet; its OK checks everything again and goes on.
TEST_F(PostRecorderTest, MissingDetailsOpenTheDetailsSheetWhoseOKGoesOn)
{
    // One detail is missing in each pass while the other is filled in, so either alone must open
    // the sheet. The first pass answers with OK, the second with Cancel.
    for (const bool titleMissing : { true, false }) {
        SCOPED_TRACE(titleMissing ? "no title" : "no profile");
        FakeSubmitter::state() = {};
        const TavrinPresentationPtr presentation = recording(1, false);
        if (titleMissing)
            presentation->setTitle(QString());
        else
            presentation->setProfileId(QString());
        PostRecorderViewController* window = open(presentation);
        window->submit();
        PresentationDetailsViewController* sheet = sheetContent<PresentationDetailsViewController>();
        ASSERT_NE(sheet, nullptr);
        // The sheet edits the window's own presentation, so the typed title is the one that gets
        // submitted.
        EXPECT_EQ(sheet->presentation(), presentation);
        EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("okButton"))->isVisible()) << "the submit sheet";
        if (!titleMissing) {
            sheet->cancelPressed();
            // Cancelling sends nothing but leaves the request standing, as a stopped trim alert
            // does.
            EXPECT_TRUE(window->isSubmitting());
            continue;
        }
        sheet->titleTextField()->setText(QStringLiteral("Week 3"));
        sheet->okPressed();
        ASSERT_TRUE(processEventsUntil([] { return FakeSubmitter::state().handOvers.size() == 1; }));
        EXPECT_EQ(presentation->title(), QStringLiteral("Week 3"));
    }
    // Speaks for the second pass alone, because the state was emptied when that pass began.
    EXPECT_TRUE(FakeSubmitter::state().handOvers.empty()) << "without a profile nothing goes";
}

// Opens trim three times in one window, leaving it twice with OK and once with Cancel. One event
// in total shows that the report is made once per window and not once per trim.
TEST_F(PostRecorderTest, OneTrimmedEventPerWindowAndTheButtonsComeBackEitherWay)
{
    PostRecorderViewController* window = open(recording(1, false));
    ASSERT_TRUE(readyForDisplay(window));
    const qsizetype before = queuedEvents().count("\"Trimmed\"");
    for (const char* button : { "trimOkButton", "trimOkButton", "trimCancelButton" }) {
        SCOPED_TRACE(button);
        window->trimButton()->click();
        EXPECT_FALSE(window->submitButton()->isEnabled());
        EXPECT_FALSE(window->trimButton()->isEnabled());
        // The buttons are disabled at once, but trim mode itself opens through the event loop, so
        // it has to be waited for.
        ASSERT_TRUE(processEventsUntil([window] { return window->playerView()->isTrimming(); }, 2000));
        EXPECT_FALSE(window->webcamHackLabel()->isVisibleTo(window)) << "not an old computer";
        window->playerView()->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
        // Checked without turning the loop: the buttons must be back by the time the click
        // returns.
        EXPECT_TRUE(window->submitButton()->isEnabled());
        EXPECT_TRUE(window->trimButton()->isEnabled());
        EXPECT_FALSE(window->trimButton()->isChecked());
    }
    EXPECT_TRUE(window->hasReportedTrim());
    EXPECT_EQ(queuedEvents().count("\"Trimmed\"") - before, 1);
}

// On an old computer, with several segments and a camera, the player is
// rebuilt without picture-in-picture and trim opens once it shows a picture.
TEST_F(PostRecorderTest, OldComputerTrimsWithoutPictureInPictureOnceThePlayerIsReady)
{
    // Set before the window opens and taken back in TearDown. The recording below has both several
    // segments and a camera, the combination that leads to the rebuild.
    HardwareDetector::overrideSysValue(QStringLiteral("hw.model"), QStringLiteral("MacBookPro5,1"));
    PostRecorderViewController* window = open(recording(2, true));
    ASSERT_TRUE(readyForDisplay(window));
    // The middle of the camera's box, (1306,702)-(1882,1026) of the 1920 x 1080 picture fitted into the frame.
    const auto cornerColour = [](const QImage& frame) {
        // The picture keeps its proportions and is centred, so one side may have bars. In a frame
        // of 960 by 600 the scale is 0.5 and the top bar 30 pixels, which puts the box's middle
        // (1594,864) at (797,462).
        const double scale = std::min(frame.width() / 1920.0, frame.height() / 1080.0);
        const double left = (frame.width() - 1920 * scale) / 2;
        const double top = (frame.height() - 1080 * scale) / 2;
        return frame.pixelColor(int(left + 1594 * scale), int(top + 864 * scale));
    };
    QImage frame;
    // A connection belongs to one player, so the rebuilt player has to be watched anew.
    const auto watch = [&frame](CompositionPlayer* player) {
        QObject::connect(player, &CompositionPlayer::frameReady, player, [&frame](const QImage& shown) { frame = shown; });
    };
    CompositionPlayer* first = window->playerView()->player();
    watch(first);
    // Seeking to half a second, inside the first segment, makes the player deliver a frame to look
    // at.
    first->seek(500000);
    ASSERT_TRUE(processEventsUntil([&frame] { return !frame.isNull(); }));
    EXPECT_GT(cornerColour(frame).green(), 100) << "the camera is shown at first";

    // The player is replaced within the click, so the two pointers can be compared right away.
    // Trim follows later, when the set-up timer finds the new player ready.
    window->trimButton()->click();
    CompositionPlayer* rebuilt = window->playerView()->player();
    EXPECT_NE(rebuilt, first);
    EXPECT_TRUE(window->webcamHackLabel()->isVisibleTo(window));
    EXPECT_NE(window->playerSetupTimer(), nullptr);
    // Emptied so that the picture with the camera cannot satisfy the next wait.
    frame = QImage();
    watch(rebuilt);
    ASSERT_TRUE(processEventsUntil([window] { return window->playerView()->isTrimming(); }, 6000));
    EXPECT_FALSE(window->webcamHackLabel()->isVisibleTo(window));
    // The timer has to be gone once trim is open, or it could start trimming again.
    EXPECT_EQ(window->playerSetupTimer(), nullptr);
    rebuilt->seek(500000);
    ASSERT_TRUE(processEventsUntil([&frame] { return !frame.isNull(); }));
    EXPECT_LT(cornerColour(frame).green(), 60) << "no camera on the old computer's path";
    EXPECT_GT(cornerColour(frame).red(), 200);
}

// Played and closed, never submitted: the current presentation stays, and
// so does the session file, which is a real recording's.
TEST_F(PostRecorderTest, ATestRecordingShowsTheTestBarAndItsCloseDeletesIt)
{
    // The session file gets contents, so that replacing it would be noticed as well as deleting
    // it.
    const QString session = FilePaths::recordingSessionUrl()->toLocalFile();
    QDir().mkpath(QFileInfo(session).path());
    QFile realSession(session);
    ASSERT_TRUE(realSession.open(QIODevice::WriteOnly));
    realSession.write("a real recording's");
    realSession.close();
    const TavrinPresentationPtr current = ModelHelper::sharedHelper().tavrinPresentation();
    const TavrinPresentationPtr test = recording(1, false);
    // Set before opening, because the window chooses between the test bar and the submission bar
    // when it receives the presentation.
    test->setIsTest(true);
    const qsizetype lengthEvents = queuedEvents().count("\"Length(seconds)\"");
    PostRecorderViewController* window = open(test);
    EXPECT_TRUE(window->testView()->isVisible());
    EXPECT_FALSE(window->submissionView()->isVisible());
    EXPECT_EQ(window->testView()->height(), 50);
    EXPECT_EQ(queuedEvents().count("\"Length(seconds)\""), lengthEvents) << "no usage events for a test";
    window->testView()->findChild<QPushButton*>(QStringLiteral("testRecordingCloseButton"))->click();
    EXPECT_TRUE(backOnPreRecorder());
    EXPECT_TRUE(noFileExists(test->files()));
    EXPECT_EQ(ModelHelper::sharedHelper().tavrinPresentation(), current);
    ASSERT_TRUE(realSession.open(QIODevice::ReadOnly));
    EXPECT_EQ(realSession.readAll(), "a real recording's");
    realSession.close();

    // The counterpart with a normal recording: the count rises by one, which shows that the
    // unchanged count above was not just an event that never gets queued.
    open(recording(1, false));
    EXPECT_EQ(queuedEvents().count("\"Length(seconds)\""), lengthEvents + 1);
}

// What the recording settings name, in the order the window reports it when it opens.
TEST_F(PostRecorderTest, OpeningReportsTheRecordingsLengthAndDevices)
{
    // Points PulseAudio to a socket that does not exist, so the devices of the machine running the
    // test cannot change the result.
    setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    const RecordingSettingsPtr settings = ModelHelper::sharedHelper().recordingSettings();
    // No screen is chosen and the two ids match no device, so the expected texts do not depend on
    // the hardware.
    settings->setScreen(std::nullopt);
    settings->setCameraId(QStringLiteral("no-such-camera"));
    settings->setIsSystemAudioEnabled(true);
    settings->setAudioDeviceID(QStringLiteral("no-such-microphone"));
    const QString queue = RevulyticsHelper::shared().revulyticsInstance()->queueDirectory();
    // Earlier events may already lie in the queue; only names that are new after opening are read.
    const QStringList before = QDir(queue).entryList(QDir::Files, QDir::Name);
    open(recording(1, false));
    QStringList reported;
    // Sorting by name is taken as the order of queueing, and the comparison below relies on it.
    for (const QString& name : QDir(queue).entryList(QDir::Files, QDir::Name)) {
        if (before.contains(name))
            continue;
        QFile file(queue + u'/' + name);
        file.open(QIODevice::ReadOnly);
        const QJsonObject event = QJsonDocument::fromJson(file.readAll()).object();
        // A number is rounded, so a length of about 2 seconds reads as 2. Otherwise the text is
        // used, with a dash for an event that has none; an empty text therefore stays distinct, as
        // in the resolution.
        reported << event.value("category").toString() + '/' + event.value("event").toString() + '='
                        + (event.contains("number") ? QString::number(qRound(event.value("number").toDouble()))
                                                    : event.value("text").toString(QStringLiteral("-")));
    }
    EXPECT_EQ(reported, QStringList({ "Recording/Length(seconds)=2", "Recording/Resolution=",
                                      "Recording/Webcam recorded=-", "Recording/System audio recorded=-",
                                      "Recording/Microphone recorded=-", "Recording/Pause count=0" }));
}

// The status is set before each window opens, since the button's picture and title are chosen
// then.
TEST_F(PostRecorderTest, TheSubmitButtonSaysSaveWhileOffline)
{
    for (const bool connected : { true, false }) {
        m_connected = connected;
        PostRecorderViewController* window = open(recording(1, false));
        EXPECT_EQ(window->submitButtonImageName(), connected ? "Submit" : "offlineSave");
        EXPECT_EQ(window->submitButton()->text(), connected ? "Submit" : "Save");
    }
}

} // namespace

namespace {

// Goes through the application's own quit request, which the open window answers with its
// question. Position 1 quits, position 0 cancels.
TEST_F(PostRecorderTest, QuitCancelledKeepsTheRecordingQuitDeletesIt)
{
    for (const bool quit : { false, true }) {
        SCOPED_TRACE(quit);
        const TavrinPresentationPtr presentation = recording(1, true);
        PostRecorderViewController* window = open(presentation);
        // The request below blocks in a modal alert, so the click has to be scheduled beforehand
        // and runs in the alert's own event loop.
        QTimer::singleShot(200, [quit] {
            if (auto* alert = qobject_cast<TavrinAlert*>(QApplication::activeModalWidget()))
                alert->alertButtons().at(quit ? 1 : 0)->click();
        });
        AppDelegate::shared().applicationShouldTerminate();
        EXPECT_EQ(noFileExists(presentation->files()), quit);
        EXPECT_EQ(allFilesExist(*presentation), !quit);
        EXPECT_TRUE(window->window()->isVisible());
    }
}

} // namespace

namespace {

// Portable mode is read from a folder beside the running program, so the
// check runs in a copy of this program that has one.
bool runInPortableCopy()
{
    // True only in the copy started below, which then runs the real test body. This is also what
    // keeps the copy from starting another copy.
    if (USBRecorderManager::shared().USBMode())
        return false;
    // Removed on return, so the copy has to have finished by then; the wait below sees to that.
    QTemporaryDir drive;
    EXPECT_TRUE(QDir(drive.path()).mkpath(QStringLiteral("Halvorn Recorder")));
    QFile configuration(drive.filePath(QStringLiteral("Halvorn Recorder/USBConfig.xml")));
    EXPECT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USBConfig/>\n");
    configuration.close();
    const QString copy = drive.filePath(QStringLiteral("shell_test"));
    // The link in /proc gives the path of the running program, however it was started.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // A hard link is quick but works only within one file system; elsewhere the program is copied.
    // A symbolic link would not do, since it resolves back to the original's folder.
    if (::link(self.toLocal8Bit().constData(), copy.toLocal8Bit().constData()) != 0)
        EXPECT_TRUE(QFile::copy(self, copy));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter names just the calling test, for example PostRecorderTest followed by a dot and
    // the test's name, so the copy runs nothing else.
    run.start(copy, { QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name()) });
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    // googletest exits with a value other than 0 when a check fails, so failures in the copy fail
    // this test too. Their messages appear through the forwarded output.
    EXPECT_EQ(run.exitCode(), 0);
    return true;
}

TEST_F(PostRecorderTest, InPortableModeTheRecordingIsSavedToTheDriveAndTheOriginalsGo)
{
    // The first process stops here after checking the copy's result; everything below runs in the
    // copy.
    if (runInPortableCopy())
        return;
    // Neither a login nor a profile: each would hold up a submission elsewhere, and on a portable
    // drive neither may.
    LoginManager::shared().setLoggedInPresenter(nullptr);
    const TavrinPresentationPtr presentation = recording(1, true);
    presentation->setProfileId(QString());
    presentation->setPresenterName(QStringLiteral("Dr. Bo"));
    // The presentation's files as recorded, kept to check that the capturing folder's copies go
    // once the drive has its own.
    const TavrinFileList originals = presentation->files();
    PostRecorderViewController* window = open(presentation);
    EXPECT_EQ(window->submitButtonImageName(), QStringLiteral("portableSave"));
    EXPECT_EQ(window->submitButton()->text(), QStringLiteral("Save"));
    window->submitButton()->click();
    EXPECT_EQ(sheetContent<LoginViewController>(), nullptr) << "no login on a portable drive";
    EXPECT_EQ(window->progressWindowTitle(), QStringLiteral("Saving project"));
    TavrinAlert* saved = waitForAlert();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text(), QStringLiteral("Your presentation was successfully saved to your external device."));
    EXPECT_EQ(sheetContent<ProgressViewController>(), nullptr);
    answerAlert(0);
    EXPECT_TRUE(backOnPreRecorder());
    EXPECT_TRUE(noFileExists(originals));

    // A new manager is asked, so the entry has to come from the saved catalogue and not from the
    // window's objects.
    const std::vector<TavrinPresentationPtr> catalogue = PresentationManager().presentationsArray();
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue.front()->title(), QStringLiteral("Lecture 1"));
    EXPECT_EQ(catalogue.front()->screenFiles().size(), 1u);
    EXPECT_EQ(catalogue.front()->cameraFiles().size(), 1u);
    for (const TavrinFilePtr& file : catalogue.front()->files()) {
        // The saved files must lie in the drive's recordings folder, which shows that the
        // catalogue does not point to the deleted originals.
        EXPECT_TRUE(file->path().startsWith(FilePaths::usbRecordingsDirectory())) << file->path().toStdString();
        EXPECT_TRUE(QFile::exists(file->path())) << file->path().toStdString();
    }
}

// On a private X display, for people to look at.
class PostRecorderScreenshotTest : public PostRecorderTest {
protected:
    // Display and platform must be set before the base class makes the application, because Qt
    // reads them when it is constructed. Without Xvfb the skip returns before any of that.
    void SetUp() override
    {
        for (const char* tool : { "Xvfb" })
            if (!ChildProcess::isInstalled(tool))
                GTEST_SKIP() << tool << " is not installed";
        m_xvfb = std::make_unique<XvfbServer>(1280, 900);
        setenv("DISPLAY", m_xvfb->displayName().c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        PostRecorderTest::SetUp();
    }

    // Waits until the window is exposed, then another half second for the player and widgets to
    // draw; grabbing earlier could catch an empty window. An existing picture of the same name is
    // overwritten.
    static void screenshot(QWidget* view, const QString& name)
    {
        QWidget* window = view->window();
        processEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        processEventsUntil([] { return false; }, 500);
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        window->screen()->grabWindow(window->winId()).save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name
                                                           + QStringLiteral(".png"));
    }

    // Stays null when the test is skipped. TearDown deletes the window before this member is
    // destroyed, so the display outlasts it.
    std::unique_ptr<XvfbServer> m_xvfb;
};

// Makes pictures and compares none; it fails only if the player or trim mode does not come up.
TEST_F(PostRecorderScreenshotTest, TheWindowWithItsDetailsTrimAndTestBar)
{
    PostRecorderViewController* window = open(recording(2, true));
    ASSERT_TRUE(readyForDisplay(window));
    window->playerView()->player()->seek(500000);
    screenshot(window, QStringLiteral("post-recorder"));
    window->trimButton()->click();
    ASSERT_TRUE(processEventsUntil([window] { return window->playerView()->isTrimming(); }, 2000));
    screenshot(window, QStringLiteral("post-recorder-trim"));
    // Leaves trim mode before the next recording replaces the window.
    window->playerView()->findChild<QAbstractButton*>(QStringLiteral("trimCancelButton"))->click();

    const TavrinPresentationPtr test = recording(1, false);
    test->setIsTest(true);
    window = open(test);
    ASSERT_TRUE(readyForDisplay(window));
    screenshot(window, QStringLiteral("post-recorder-test"));
}

} // namespace
