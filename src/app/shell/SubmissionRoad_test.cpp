// A recording's road from the post-recording window to the development
// server, in this process on a private X display: the real uploader service
// in front of the server, a notification server on the session bus that logs
// every call, and a stub browser that logs every address it is handed.
#include "CompositionPlayer.h"
#include "DefaultApplications.h"
#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginStoryboard.h"
#include "LoginTestServers.h"
#include "LoginViewController.h"
#include "NotificationCenter.h"
#include "NotificationServer.h"
#include "PlayerView.h"
#include "PostRecorderViewController.h"
#include "PostRecorderWindowController.h"
#include "PresenterLoginInfoViewController.h"
#include "PresentationDetailsViewController.h"
#include "ReceivedPresentation.h"
#include "SecretServiceSession.h"
#include "ServerLoginProviderProtocol.h"
#include "SelfHostedLoginTabViewController.h"
#include "SelfHostedLoginViewController.h"
#include "Sheet.h"
#include "TavrinAlert.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "TrimBar.h"
#include "UploaderErrors.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Puts the application on a private display that all tests of the process share and that is never
// deleted. The environment is set first, because Qt chooses its platform plugin and display when
// the application object is built.
void useXvfb()
{
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1280, 960);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

// Keys typed into the field, as the presenter types them.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    for (const QChar character : text) {
        // The key code is 0 and only the text counts: a line edit inserts the text of the event.
        // sendEvent delivers at once, so the field is filled when the loop ends.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
}

void choose(QComboBox* selector, const QString& title)
{
    const int index = selector->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    selector->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted here for code that listens to it.
    emit selector->activated(index);
}

void settle(int milliseconds = 200)
{
    // The condition is never met, so events are processed for the whole time. This is for steps
    // that leave nothing definite to wait for.
    processEventsUntil([] { return false; }, milliseconds);
}

class SubmissionRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The one session bus of the process carries both the keyring the
        // login stores the password in and the notification server.
        ASSERT_TRUE(SecretServiceSession::shared().isAvailable());
        if (!NotificationServer::isInstalled() || !QFile::exists(QStringLiteral("/usr/bin/xdg-open")))
            GTEST_SKIP() << "python3 or xdg-open is not installed";
        useXvfb();
        // Playback runs silent rather than on the desktop's sound server.
        qputenv("PULSE_SERVER", QFile::encodeName(processScratch().filePath(QStringLiteral("no-sound-server"))));
        ASSERT_TRUE(m_servers.isRunning());
        m_browser = std::make_unique<DefaultApplications>();
        m_notifications = std::make_unique<NotificationServer>(processScratch().filePath(QStringLiteral("notifications.log")));
        ASSERT_TRUE(m_notifications->isRunning()) << "dbusmock did not start (python3-dbusmock)";
        registerWindows();
        // The login manager is shared by the whole process, so a login made by an earlier test
        // would otherwise carry over. The logged-out case depends on this.
        LoginManager::shared().setLoggedInPresenter(nullptr);
    }

    void TearDown() override
    {
        // The window manager outlives the test, so this test's window is deleted and the manager's
        // pointer cleared before the next one starts.
        delete WindowManager::sharedManager().currentWindowController();
        WindowManager::sharedManager().setCurrentWindowController(nullptr);
        // Events still queued are delivered while the notification server and the test servers
        // exist.
        QCoreApplication::processEvents();
        m_notifications.reset();
    }

    // The program's post-recording window and sheets; the pre-recorder,
    // which is not on this road, is a stand-in.
    static void registerWindows()
    {
        WindowManager::registerStoryboard(QStringLiteral("PreRecorder"), [] {
            auto* standIn = new ViewController;
            standIn->setObjectName(QStringLiteral("preRecorderStandIn"));
            return new WindowController(standIn);
        });
        WindowManager::registerStoryboard(QStringLiteral("PostRecorder"), [] { return new PostRecorderWindowController; });
        LoginStoryboard::registerSegues();
        ToolbarWindowController::registerSegues();
    }

    static void logInAsDemo()
    {
        std::optional<TavrinError> error;
        LoginManager::shared().setLoggedInPresenter(LoginManager::shared().loginProvider().loginWithUsername(
            QStringLiteral("demo"), QStringLiteral("demo"), false, &error));
        ASSERT_TRUE(LoginManager::shared().loggedInPresenter());
        // The presenter is set directly, without the login sheet, so the notification is posted by
        // hand for whoever listens to it.
        NotificationCenter::defaultCenter().post(loginNotification);
    }

    // Seconds of the capture engine's synthetic screen with sound and its
    // camera beside it, recorded into the Capturing folder as the recorder
    // records one segment; the md5 of each file is noted before anything
    // touches it.
    TavrinPresentationPtr recording(int seconds)
    {
        QDir().mkpath(FilePaths::capturingDirectory());
        const QString screen = FilePaths::capturingDirectory() + QStringLiteral("/road.mp4");
        QProcess tool;
        // The tool's error output appears in the test's own, where it explains a failed recording.
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(TAVRIN_PLOX_TOOL),
                   {QStringLiteral("record"), QStringLiteral("--seconds"), QString::number(seconds),
                    QStringLiteral("--camera"), QStringLiteral("--unpaced"), screen});
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << "plox-tool record";
        // The tool is given only the screen's path; the camera's movie is expected beside it,
        // road.mp4 giving road-camera.mp4.
        const QString camera = FilePaths::capturingDirectory() + QStringLiteral("/road-camera.mp4");
        // Leaves just the two movies, without .bif files beside them. A file that does not exist
        // is passed over.
        for (const QString& index : {screen, camera})
            QFile::remove(index + QStringLiteral(".bif"));

        auto presentation = TavrinPresentation::create();
        presentation->setStartTime(QDateTime::currentDateTime());
        presentation->insertFile(TavrinVideoFile::create(screen, TavrinFileTypeScreen, 0), 0);
        presentation->insertFile(TavrinVideoFile::create(camera, TavrinFileTypeCamera, 0), 0);
        // The keys are those under which the server's files are read back, "0/0" for the screen
        // and "13/0" for the camera, so a test can compare this map with the arrived files as a
        // whole.
        m_sent = {{QStringLiteral("0/0"), ReceivedPresentation::md5Of(screen)}, {QStringLiteral("13/0"), ReceivedPresentation::md5Of(camera)}};
        return presentation;
    }

    static PostRecorderViewController* review(const TavrinPresentationPtr& presentation)
    {
        // Opens the review window through the window manager, as the program does, and returns it
        // once its player can show a picture. That may take up to 20 seconds, during which events
        // are processed. The result is null if the window did not open, which the callers assert
        // against.
        WindowManager::sharedManager().showPostRecorder(presentation);
        auto* window = postRecorder();
        EXPECT_NE(window, nullptr);
        if (window)
            EXPECT_TRUE(processEventsUntil([window] { return window->playerView()->isReadyForDisplay(); }, 20000));
        return window;
    }

    static PostRecorderViewController* postRecorder()
    {
        WindowController* current = WindowManager::sharedManager().currentWindowController();
        return current ? qobject_cast<PostRecorderViewController*>(current->contentViewController()) : nullptr;
    }

    static bool backOnPreRecorder(int milliseconds = 30000)
    {
        return processEventsUntil(
            [] {
                // Asked anew on every pass, because the manager replaces its window controller
                // while this waits.
                WindowController* current = WindowManager::sharedManager().currentWindowController();
                return current && current->contentViewController()->objectName() == QStringLiteral("preRecorderStandIn");
            },
            milliseconds);
    }

    // The trim mode's handles dragged to the fractions of the recording, then Trim.
    static void trim(PostRecorderViewController& window, double in, double out)
    {
        window.trimButton()->click();
        ASSERT_TRUE(processEventsUntil([&] { return window.playerView()->isTrimming(); }));
        auto* bar = window.playerView()->findChild<TrimBar*>(QStringLiteral("trimBar"));
        ASSERT_NE(bar, nullptr);
        // The handles start at the two ends of the bar, so the first drag begins at fraction 0 and
        // the second at 1.
        drag(*bar, 0, in);
        drag(*bar, 1, out);
        window.playerView()->findChild<QPushButton*>(QStringLiteral("trimOkButton"))->click();
        settle();
    }

    static void drag(TrimBar& bar, double from, double to)
    {
        // Maps a fraction to a point on the bar, leaving a margin of 10 pixels at each end. On a
        // bar 420 pixels wide, 0.2 gives 10 + 400 * 0.2 = 90, while 0 and 1 give 10 and 410.
        const auto at = [&bar](double fraction) { return QPointF(10 + (bar.width() - 20) * fraction, 10); };
        QMouseEvent press(QEvent::MouseButtonPress, at(from), bar.mapToGlobal(at(from)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // As in a real drag, a move names no button of its own but reports the left one as held,
        // and the release names the left button with none held any more.
        QMouseEvent move(QEvent::MouseMove, at(to), bar.mapToGlobal(at(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at(to), bar.mapToGlobal(at(to)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &press);
        QApplication::sendEvent(&bar, &move);
        QApplication::sendEvent(&bar, &release);
    }

    static TavrinAlert* alertSheet(int milliseconds)
    {
        TavrinAlert* found = nullptr;
        processEventsUntil(
            [&] {
                // Cleared on every pass, so that an alert seen earlier and since closed is not
                // returned. All widgets are searched, so it does not matter which window the alert
                // belongs to.
                found = nullptr;
                for (QWidget* widget : QApplication::allWidgets())
                    if (auto* alert = qobject_cast<TavrinAlert*>(widget); alert && alert->isVisible())
                        found = alert;
                return found != nullptr;
            },
            milliseconds);
        return found;
    }

    template <typename Content>
    static Content* sheetContent()
    {
        Content* found = nullptr;
        processEventsUntil([&] {
            // Needs a current window, which it uses without a check. The type of the content tells
            // the sheets apart, so waiting for the details sheet is not satisfied by a login sheet
            // that is still closing.
            for (Sheet* sheet : WindowManager::sharedManager().currentWindowController()->findChildren<Sheet*>())
                if (sheet->isVisible())
                    if (auto* content = qobject_cast<Content*>(sheet->contentController()))
                        found = content;
            return found != nullptr;
        });
        return found;
    }

    // The presentation the server holds under this title, as far as it came.
    ReceivedPresentation arrival(const QString& title) const
    {
        return ReceivedPresentation::read(m_servers.server().statePath(), title);
    }

    // Waits until every file recorded is on the server whole.
    ReceivedPresentation arrived(const QString& title, int milliseconds) const
    {
        ReceivedPresentation found;
        processEventsUntil(
            [&] {
                found = arrival(title);
                // The count matters as well: before both files are there, nothing incomplete may
                // be listed although the recording has not come whole. On a timeout the last state
                // seen is returned, so the caller's comparison shows what is missing.
                return found.incomplete == 0 && found.files.size() >= m_sent.size();
            },
            milliseconds);
        return found;
    }

    bool browserOpened(int times) const
    {
        // Waits until at least this many addresses were opened, then asks for exactly that many,
        // so an extra one that has come by then fails the test.
        return processEventsUntil([&] { return m_browser->opened().size() >= times; }, 20000)
               && m_browser->opened().size() == times;
    }

    // Saves the current window once it is on screen, for people to look at.
    static void screenshot(const QString& name)
    {
        QWidget* window = WindowManager::sharedManager().currentWindowController();
        // grabWindow reads the pixels from the screen, so the window has to be exposed first; the
        // settling after it gives the widgets time to paint.
        processEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
        settle(300);
        QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
        window->screen()->grabWindow(window->winId()).save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name
                                                            + QStringLiteral(".png"));
    }

    LoginTestServers m_servers;
    // Made in SetUp after the checks that may skip the test, hence a pointer rather than a plain
    // member.
    std::unique_ptr<DefaultApplications> m_browser;
    std::unique_ptr<NotificationServer> m_notifications;
    // The md5 of each recorded file by its key on the server, filled by recording().
    QMap<QString, QByteArray> m_sent;
};

TEST_F(SubmissionRoadTest, AReviewedAndTrimmedRecordingArrivesWholeAndItsLinkOpens)
{
    logInAsDemo();
    PostRecorderViewController* window = review(recording(4));
    ASSERT_NE(window, nullptr);
    // Of four seconds, 0.2 and 0.8 lie near 0.8 and 3.2 seconds, give or take the rounding to the
    // bar's pixels.
    trim(*window, 0.2, 0.8);
    const auto [start, end] = window->trimmedTimes();
    // The times are in microseconds, so 4000000 is the end of the recording. Strictly inside both
    // bounds means that both handles really moved.
    ASSERT_GT(start, 0);
    ASSERT_LT(end, 4000000);
    PresentationDetailsViewController* details = window->detailsViewController();
    ASSERT_NE(details, nullptr);
    type(details->titleTextField(), QStringLiteral("Road lecture"));
    choose(details->profileSelector(), QStringLiteral("Lecture Recordings"));
    screenshot(QStringLiteral("submission-road-review"));

    window->submitButton()->click();
    // The window may give way before the upload is finished, so the arrival is awaited separately.
    ASSERT_TRUE(backOnPreRecorder());
    const ReceivedPresentation found = arrived(QStringLiteral("Road lecture"), 30000);
    // Trimming cuts nothing: both files arrive as they were recorded, and the chosen range travels
    // in the metadata.
    EXPECT_EQ(found.files, m_sent);
    // The metadata holds milliseconds, so a start of 800000 microseconds is expected as "800".
    EXPECT_EQ(found.metadata[QStringLiteral("startTrimPoint")].toString(), QString::number(start / 1000));
    EXPECT_EQ(found.metadata[QStringLiteral("endTrimPoint")].toString(), QString::number(end / 1000));
    // The presenter picked the profile by its title, and the server must receive the id that
    // belongs to it.
    EXPECT_EQ(found.record[QStringLiteral("profileId")].toString(), QStringLiteral("101"));
    EXPECT_TRUE(QFile::exists(m_servers.server().statePath() + QStringLiteral("/files/") + found.id
                              + QStringLiteral(".diagnostics")));

    ASSERT_TRUE(browserOpened(1));
    // The link holds the id the server gave the presentation, so it is checked against the arrived
    // one and not against a fixed text.
    EXPECT_EQ(m_browser->opened().first(),
              QStringLiteral("https://%1/presentations/%2").arg(m_servers.server().address(), found.id));
    ASSERT_TRUE(processEventsUntil([this] { return m_notifications->notifyCalls().size() == 1; }));
    // Matches the logged call itself: title, body, then the list of actions. In desktop
    // notifications "default" is the action for a click on the notification as a whole.
    EXPECT_TRUE(m_notifications->notifyCalls().first().contains(QLatin1String(
        R"("Halvorn Tavrin" "Your presentation was submitted to Halvorn Tavrin.  View your media" ["default",)")))
        << m_notifications->notifyCalls().first().toStdString();
}

// Submitting while logged out opens the login sheet, then the sheet that asks
// for the missing title and profile; the submission goes on from there
// without a second press.
TEST_F(SubmissionRoadTest, SubmittingLoggedOutLogsInAsksForTheDetailsAndGoesOn)
{
    // SetUp left nobody logged in, and the recording has neither title nor profile, so one press
    // has to bring up both sheets in turn.
    PostRecorderViewController* window = review(recording(3));
    ASSERT_NE(window, nullptr);
    window->submitButton()->click();

    auto* login = sheetContent<LoginViewController>();
    ASSERT_NE(login, nullptr) << "the login sheet";
    // The cast checks that the sheet offers the self-hosted login form, whose fields are filled
    // below.
    auto* form = qobject_cast<SelfHostedLoginViewController*>(login->loginView());
    ASSERT_NE(form, nullptr);
    auto* presenter = form->tabViewController()->findChild<PresenterLoginInfoViewController*>();
    presenter->usernameTextField()->setText(QStringLiteral("demo"));
    presenter->passwordTextField()->setText(QStringLiteral("demo"));
    form->signInButton()->click();

    auto* asked = sheetContent<PresentationDetailsViewController>();
    ASSERT_NE(asked, nullptr) << "the sheet asking for a title and a profile";
    // The second sheet must come only after a real login, not in place of one.
    ASSERT_TRUE(LoginManager::shared().loggedInPresenter());
    screenshot(QStringLiteral("submission-road-details-sheet"));
    type(asked->titleTextField(), QStringLiteral("After login"));
    choose(asked->profileSelector(), QStringLiteral("Lecture Recordings"));
    asked->findChild<QPushButton*>(QStringLiteral("okButton"))->click();

    ASSERT_TRUE(backOnPreRecorder());
    // Submit was pressed once, before the login, so whatever arrives here was carried on by the
    // window itself.
    EXPECT_EQ(arrived(QStringLiteral("After login"), 30000).files, m_sent);
    EXPECT_TRUE(browserOpened(1));
}

// A server that stops answering: the presenter is told the upload waits, the
// window ends as after a success, and the job goes up once the server answers again.
TEST_F(SubmissionRoadTest, WhileTheServerIsHeldTheJobWaitsAndArrivesAfterItsResume)
{
    logInAsDemo();
    const TavrinPresentationPtr presentation = recording(3);
    // Title and profile are set before the review, so no sheet asks for them and the press goes
    // straight to the hand-over.
    presentation->setTitle(QStringLiteral("Held lecture"));
    presentation->setProfileId(QStringLiteral("101"));
    PostRecorderViewController* window = review(presentation);
    ASSERT_NE(window, nullptr);
    // Held only now, because the login before it needs an answering server.
    m_servers.server().suspend();
    window->submitButton()->click();

    TavrinAlert* alert = alertSheet(60000);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Your presentation was successfully saved!"));
    screenshot(QStringLiteral("submission-road-offline"));
    // An alert without buttons of its own is accepted directly; otherwise its first button is
    // clicked, as the presenter would.
    alert->alertButtons().isEmpty() ? alert->accept() : alert->alertButtons().first()->click();
    ASSERT_TRUE(backOnPreRecorder());
    // arrival reads the server's state from disk, so it works although the server itself does not
    // answer.
    EXPECT_TRUE(arrival(QStringLiteral("Held lecture")).files.isEmpty()) << "nothing reached the held server";

    m_servers.server().resume();
    // Nothing is pressed again: the waiting job must go up by itself after the resume.
    EXPECT_EQ(arrived(QStringLiteral("Held lecture"), 60000).files, m_sent);
    // No page may open by itself for a job that was only saved when the presenter left the window.
    EXPECT_TRUE(m_browser->opened().isEmpty()) << m_browser->opened().join(u' ').toStdString();
}

// A hand-over that fails, because the service cannot be reached or a file
// is gone from the Capturing folder: the error is shown, the recording and
// the window stay as they were, and a second press submits once all is back.
TEST_F(SubmissionRoadTest, AFailedHandOverLeavesEverythingForASecondTry)
{
    logInAsDemo();
    const TavrinPresentationPtr presentation = recording(3);
    presentation->setTitle(QStringLiteral("Second try"));
    presentation->setProfileId(QStringLiteral("101"));
    PostRecorderViewController* window = review(presentation);
    ASSERT_NE(window, nullptr);
    // Both paths are noted before the first press, so the later checks look at the places where
    // the files lay at the start.
    const QString screen = presentation->screenFiles().front()->path();
    const QString camera = presentation->cameraFiles().front()->path();
    struct Case {
        const char* name;
        // The file moved aside for the round, whose absence makes the hand-over fail: the
        // service's socket or the camera's movie.
        QString away;
        QString error;
    };
    const Case cases[] = {
        {"unreachable", FilePaths::uploaderSocketPath(),
         UploaderErrors::uploaderUnavailableError().localizedDescription()},
        {"file-gone", camera, UploaderErrors::presentationCopyFailedError().localizedDescription()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString aside = processScratch().filePath(QStringLiteral("aside"));
        // Renaming the socket hides the service from anyone connecting by path while the service
        // itself keeps running, so moving it back makes it reachable again without a restart.
        ASSERT_TRUE(QFile::rename(c.away, aside));
        window->submitButton()->click();
        TavrinAlert* alert = alertSheet(20000);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->icon(), QMessageBox::Critical);
        EXPECT_EQ(alert->text(), c.error);
        screenshot(QStringLiteral("submission-road-failed-") + QLatin1String(c.name));
        alert->alertButtons().isEmpty() ? alert->accept() : alert->alertButtons().first()->click();
        settle();
        // The very same window object, not a new one opened for the same recording.
        EXPECT_EQ(postRecorder(), window);
        // Put back before the checksums are taken, since in the second round the camera's movie is
        // the file that is away.
        ASSERT_TRUE(QFile::rename(aside, c.away));
        EXPECT_EQ(ReceivedPresentation::md5Of(screen), m_sent.value(QStringLiteral("0/0")));
        EXPECT_EQ(ReceivedPresentation::md5Of(camera), m_sent.value(QStringLiteral("13/0")));
    }
    // Neither failed try may leave even an empty presentation on the server.
    EXPECT_TRUE(arrival(QStringLiteral("Second try")).id.isEmpty());

    window->submitButton()->click();
    ASSERT_TRUE(backOnPreRecorder());
    EXPECT_EQ(arrived(QStringLiteral("Second try"), 30000).files, m_sent);
    // Exactly one address over all three presses: the failed ones opened nothing.
    EXPECT_TRUE(browserOpened(1));
}

} // namespace
