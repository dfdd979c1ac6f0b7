/*
 * Drives TavrinShareHandler from a host's side, with scripted or absent uploader services in place
 * of a real one, and checks what the host gets told. Small recording classes stand in for the
 * host: each callback adds a word to a list, so comparing the whole list checks which calls came,
 * their order and their number. Shares finish asynchronously, so the tests start one, run the
 * event loop until a condition holds, then often run it 300 ms longer to catch calls that should
 * not come. The handler keeps raw pointers to capture, delegate and profile, so these are declared
 * before it and outlive it.
 */
#include "FileCapture.h"
#include "FilePaths.h"
#include "HalvornTavrinUploaderProtocol.h"
#include "MainThread.h"
#include "NSAttributedStringHyperlink.h"
#include "PluginHost.h"
#include "QVXSharingCaptureInfo.h"
#include "QVXSharingCompletionProtocol.h"
#include "QVXSharingHostClasses.h"
#include "QVXSharingPasswordManager.h"
#include "QVXSharingProgressDelegateProtocol.h"
#include "QVXSharingHelpDelegate.h"
#include "QVXSharingShareOptions.h"
#include "ScratchFolder.h"
#include "ScriptedUploaderService.h"
#include "TavrinShareEditorWindowController.h"
#include "TavrinShareHandler.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderError.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <list>
#include <thread>

#include <sys/stat.h>

using namespace VorleskTavrin;

namespace {
using Capture = FileCapture;

// Puts an error into the text the delegate records, "failed", domain and code with spaces between.
// Expected lists are built with the same function, so a different domain or code shows up as a
// mismatch. Without an error only "failed" is left, and checks that look just for that word cover
// both forms.
QString failedWith(const std::optional<TavrinError>& error)
{
    return error ? QStringLiteral("failed %1 %2").arg(error->domain()).arg(error->code()) : QStringLiteral("failed");
}

// Keeps one entry for each ending the handler reports. A share that ended twice leaves two
// entries, so a comparison with a one-entry list also proves that the host was told once. There is
// no lock, because the handler calls its delegates on the GUI thread, where the tests read the
// list.
class Delegate : public QVXSharingProgressDelegateProtocol
{
public:
    void shareFailed(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const std::optional<TavrinError>& error) override
    {
        calls.append(failedWith(error));
    }
    // Announces that shareCancelled is implemented here. The tests that expect "cancelled" need
    // that call to be made.
    bool answersShareCancelled() const override { return true; }
    void shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*) override { calls.append(QStringLiteral("cancelled")); }
    void shareCompletedSuccessfully(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const QString&) override
    {
        calls.append(QStringLiteral("completed"));
    }
    QStringList calls;
};

// Records the values in the order they are set, all as text, so that one list comparison covers
// title, description, height, quiz and email together.
class Options : public QVXSharingShareOptions
{
public:
    void setPresentationTitle(const QString& title) override { seen.append(title); }
    void setPresentationDescription(const QString& description) override { seen.append(description); }
    void setMaxVideoHeight(int height) override { seen.append(QString::number(height)); }
    bool answersSetIncludeQuiz() const override { return true; }
    void setIncludeQuiz(bool include) override { seen.append(include ? QStringLiteral("quiz") : QStringLiteral("no quiz")); }
    void setUserEmail(const QString& email) override { seen.append(email); }
    // Static because the options objects are made by Host::newShareOptions and handed away, so a
    // test has none to ask afterwards. The list therefore outlives each object and has to be
    // cleared before every submission that is checked.
    static inline QStringList seen;
};

// Remembers nothing: every lookup gives a null string and every store is dropped, so no test can
// depend on a password left by another.
class Passwords : public QVXSharingPasswordManager
{
public:
    QString passwordForService(const QString&, const QString&) const override { return {}; }
    void setPassword(const QString&, const QString&, const QString&) override {}
};

// Supplies the host's factories to the plug-in. It is registered by pointer, so the test that uses
// it must unregister it before it goes out of scope.
class Host : public QVXSharingHostClasses
{
public:
    QVXSharingPasswordManager& passwordManager() override { return m_passwords; }
    std::unique_ptr<QVXSharingShareOptions> newShareOptions() override { return std::make_unique<Options>(); }

private:
    Passwords m_passwords;
};

// Says it takes share options, so a submission should arrive as "options". The older call with two
// strings is recorded as "texts", which makes a wrong choice between the two visible.
class Completion : public QVXSharingCompletionProtocol
{
public:
    bool answersUserDidSubmitPresentationWithShareOptions() const override { return true; }
    void userDidSubmitPresentationWithShareOptions(QVXSharingShareOptions&) override { calls.append(QStringLiteral("options")); }
    void userDidSubmitPresentation(const QString&, const QString&) override { calls.append(QStringLiteral("texts")); }
    void userDidCancel() override { calls.append(QStringLiteral("cancel")); }
    QStringList calls;
};

// The members depend on each other in the order of declaration: the folder gives the socket path,
// the proxy uses the path, and the status provider uses the proxy. Destruction runs the other way,
// so nothing loses what it refers to.
class TavrinShareHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApplication::ensure(); }

    ScratchFolder m_scratch;
    // Nothing listens here.
    UploaderProxy m_proxy{m_scratch.filePath(QStringLiteral("nobody.sock"))};
    UploaderStatusProvider m_status{m_proxy};
};
} // namespace

// Covers building a presentation from a file: a movie gives one with its length and size taken
// over, a text file gives none.
TEST_F(TavrinShareHandlerTest, AMovieKeepsItsMilliseconds)
{
    const QString movie = m_scratch.filePath(QStringLiteral("short.mp4"));
    // The length is chosen to fall between whole seconds: 2.9 s at 10 frames a second is 29
    // frames. Cut to seconds it would read 2000 ms, far outside the range accepted below.
    ASSERT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:rate=10:duration=2.9"),
                                            QStringLiteral("-c:v"), QStringLiteral("mpeg4"), movie}));
    // A probe, so off the GUI thread, as the handler runs it.
    const TavrinPresentationPtr presentation =
        std::async(std::launch::async, [&movie] { return TavrinShareHandler::presentationForCaptureInfo(Capture(movie)); }).get();
    ASSERT_TRUE(presentation);
    const quint64 duration = presentation->screenRecordingFiles().first()->durationInMilliseconds();
    // The 50 ms either side is half the length of one 100 ms frame, so one frame lost or added
    // already fails.
    EXPECT_NEAR(double(duration), 2900.0, 50.0) << "not cut to whole seconds";
    // Compared without tolerance: the trim must end exactly where the recording does, so that an
    // untouched capture is shared whole.
    EXPECT_EQ(presentation->endTrimTime(), duration);
    EXPECT_EQ(presentation->maxResolution(), QSizeF(320, 240));
    EXPECT_EQ(presentation->title(), QStringLiteral("Captured"));
    EXPECT_TRUE(presentation->isValidWithError());

    const QString text = m_scratch.write(QStringLiteral("a.txt"), "x");
    // A file that is no movie yields a null presentation, not an invalid one, so callers have to
    // test the pointer before using it.
    EXPECT_FALSE(std::async(std::launch::async, [&text] {
                     return TavrinShareHandler::presentationForCaptureInfo(Capture(text));
                 }).get());
}

// Goes through the order of precedence: a message from the server beats everything, then the link,
// then the connected server, and with none of them the plain sentence stands alone.
TEST_F(TavrinShareHandlerTest, SubmittedMessages)
{
    TavrinShareHandler handler(&m_proxy, &m_status);
    const QUrl server(QStringLiteral("https://server.example/tavrin"));
    // The server's words are escaped because the result is HTML, as the anchors in the other
    // messages show. The connected server is passed too, yet must not appear next to such a
    // message.
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QStringLiteral("Held <now>"), server),
              QStringLiteral("Held &lt;now&gt;"));
    // A cloud link leads to the media itself, so the text offers to view it and does not ask the
    // user to log in.
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral("https://t.example/p"), true, QString(), server),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin.") +
                  NSAttributedStringHyperlink::hyperlinkFromString(QStringLiteral(" View your media."),
                                                                   QUrl(QStringLiteral("https://t.example/p"))));
    // Both a link and a server are given here, and the anchor must carry the link.
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral("https://t.example/p"), false, QString(), server),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin.<a href=\"https://t.example/p\" "
                             "style=\"color:#0000ff; text-decoration:underline\"> Log in to the server</a> to check the "
                             "status of the presentation."));
    // With an empty link the wording stays as it was, but the anchor now points at the connected
    // server.
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QString(), server),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin.<a href=\"https://server.example/tavrin\" "
                             "style=\"color:#0000ff; text-decoration:underline\"> Log in to the server</a> to check the "
                             "status of the presentation."));
    EXPECT_EQ(handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QString(), QUrl()),
              QStringLiteral("Your presentation was submitted to Halvorn Tavrin."));
}

namespace {
// The status calls a silent service held end before the providers they use go.
void endSilence(ScriptedUploaderService& silent)
{
    // The order matters: the held calls must first get their answers, then the worker threads
    // finish, and last the events they posted to this thread are delivered, while the receivers
    // still exist.
    silent.release();
    EXPECT_TRUE(MainThread::waitForBackgroundWork(10000));
    QCoreApplication::sendPostedEvents();
}
} // namespace

// The first answer decides, and a late one starts nothing. A service that
// cannot be reached (nothing listens, or it refused this user) is named to
// the host; versions that differ, or no answer in time, cancel the share.
TEST_F(TavrinShareHandlerTest, TheFirstStatusAnswerDecides)
{
    // This service reports version "9", where the tests that expect a working service let it
    // report "A". The difference is what makes the share end as cancelled.
    ScriptedUploaderService olderService;
    olderService.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("9")});
    olderService.start();
    UploaderProxy olderProxy(olderService.socketPath());
    UploaderStatusProvider olderStatus(olderProxy);
    ScriptedUploaderService silent;
    silent.start();
    // With its replies held the service accepts the status call but never answers it, so the only
    // answer in that case is the one the test gives by hand.
    silent.holdReplies();
    UploaderProxy silentProxy(silent.socketPath());
    UploaderStatusProvider silentStatus(silentProxy);
    const QString movie = m_scratch.filePath(QStringLiteral("m.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    // An empty answer means the provider has to decide by itself; a value is passed to the handler
    // as if the time-out had come. The last field is the complete list of calls the host should
    // have seen.
    const struct {
        const char* name;
        UploaderStatusProvider* status;
        std::optional<int> answer; // the time-out's, given before the silent provider's
        QStringList told;
    } cases[] = {
        {"no service", &m_status, std::nullopt, {failedWith(UploaderError::uploaderUnavailableError())}},
        {"versions differ", &olderStatus, std::nullopt, {QStringLiteral("cancelled")}},
        {"no answer in time", &silentStatus, UploaderStatusProvider::Unusable, {QStringLiteral("cancelled")}},
    };
    for (const auto& c : cases) {
        Capture capture(movie);
        Delegate delegate;
        TavrinShareProfile profile(&m_proxy);
        TavrinShareHandler handler(&m_proxy, c.status);
        handler.shareCaptureWithoutUI(&capture, &delegate, &profile);
        if (c.answer) {
            // The share call returns before the capture has been read, so the answer waits until
            // the presentation is there. Given earlier, it would meet a handler with nothing to
            // upload yet.
            ASSERT_TRUE(TestApplication::waitFor([&] { return handler.presentation() != nullptr; })) << c.name;
            // Passed without a reason, which is why this case expects "cancelled" and not a
            // "failed" text naming an error.
            handler.handleUploadRequest(*c.answer);
        }
        ASSERT_TRUE(TestApplication::waitFor([&] { return !delegate.calls.isEmpty(); }, 15000)) << c.name;
        // Plays the late answer: the service now claims to be connected, but the share has already
        // been ended and must not start again.
        handler.handleUploadRequest(UploaderStatusProvider::Connected);
        // The condition can never hold, so this simply runs the event loop for 300 ms. An upload
        // or a second call started by the late answer gets time to show before the list is
        // compared.
        TestApplication::waitFor([] { return false; }, 300);
        EXPECT_EQ(delegate.calls, c.told) << c.name << ": a late answer uploads nothing";
        // The share without a window marks the profile with this product; the one with the editor
        // sets Quimbly, which the editor test checks.
        EXPECT_EQ(profile.product(), TavrinShareProfile::Vorlesk) << c.name;
    }
    // Has to run before the function ends, since the silent provider and its proxy are locals that
    // the held status call still uses.
    endSilence(silent);
}

// Calls the end of the sheet directly, without running a dialog: return code 1 submits and 0
// cancels. The same handler is ended three times, so each step builds on the calls recorded before
// it.
TEST_F(TavrinShareHandlerTest, TheEndOfTheSheetGivesTheHostItsOptions)
{
    Host host;
    PluginHost::setHostClasses(&host);
    TavrinShareProfile profile(&m_proxy);
    // Limiting the video size is what turns into the height 720 expected below; with it switched
    // off the height becomes 0.
    profile.setConstrainVideoSize(true);
    auto login = std::make_shared<TavrinAuthenticationInfo>();
    login->setEmail(QStringLiteral("ada@example.invalid"));
    profile.setAuthInfo(login);
    Completion completion;
    TavrinShareHandler handler(&m_proxy, &m_status);
    // This is the overload without the quiz argument. The next check shows that leaving it out
    // disables quiz upload, which then reaches the host's options as "no quiz".
    handler.authenticateWithCompletionDelegate(&completion, &profile, QStringLiteral("T"), QStringLiteral("D"), nullptr);
    EXPECT_TRUE(handler.presentation()->shouldDisableQuizUpload());
    Options::seen.clear();
    handler.sheetEndedWithReturnCode(1);
    EXPECT_EQ(completion.calls, QStringList{QStringLiteral("options")});
    // The list also fixes the order of the setters: title, description, height, quiz, email. The
    // check after the second submission picks the height by its position, index 2.
    EXPECT_EQ(Options::seen, (QStringList{QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("720"),
                                          QStringLiteral("no quiz"), QStringLiteral("ada@example.invalid")}));
    profile.setConstrainVideoSize(false);
    Options::seen.clear();
    handler.sheetEndedWithReturnCode(1);
    EXPECT_EQ(Options::seen.at(2), QStringLiteral("0"));
    handler.sheetEndedWithReturnCode(0);
    // Only the last entry is looked at, because the two submissions before it are still in the
    // list.
    EXPECT_EQ(completion.calls.last(), QStringLiteral("cancel"));
    // Takes the pointer back before the local host is destroyed, so later tests do not reach a
    // dead object.
    PluginHost::setHostClasses(nullptr);
}

namespace {
// Stores the anchor exactly as it came, so that a request without one still leaves an entry and
// can be counted.
class Help : public QVXSharingHelpDelegate
{
public:
    void launchHelpWithAnchorName(const QString& anchor) override { anchors.append(anchor); }
    QStringList anchors;
};

// A login the service has accepted, with an upload profile for videos:
// nothing but the user stands between the editor and the upload.
void readyToShare(TavrinShareProfile& profile)
{
    // The profile shares this object with whoever asks for it: the test of the remembered login
    // fetches it again and changes its code in place.
    auto authInfo = std::make_shared<TavrinAuthenticationInfo>();
    authInfo->setUserName(QStringLiteral("Ada"));
    authInfo->setAuthCode(QStringLiteral("code-1"));
    profile.setAuthInfo(authInfo);
    auto uploadProfile = std::make_shared<TavrinProfile>();
    uploadProfile->profileId = QStringLiteral("201");
    uploadProfile->title = QStringLiteral("Videos");
    // The flag is text and not a bool, so it has to be spelled as a word.
    uploadProfile->supportsVideos = QStringLiteral("True");
    profile.setProfile(uploadProfile);
}

// Acts on the first dialog on screen while the handler's modal session runs;
// a dialog nobody expected is closed so that the session ends.
class WhileShown
{
public:
    // Polls with a timer because a modal dialog runs its own event loop, and timers keep firing
    // inside it while the test's code is stuck in its wait. The object must exist before the share
    // starts and live until the dialog has ended.
    explicit WhileShown(std::function<void(QDialog&)> act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Qt lists hidden top-level widgets too, so the visibility check is what keeps a
            // dialog that is built but not yet shown from being acted on.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && !m_shown) {
                    // Set before acting, since the action may run the event loop and let the timer
                    // fire again. Marking it afterwards could act on a dialog twice.
                    m_shown = true;
                    m_act(*dialog);
                }
        });
        m_timer.start(20);
    }
    bool shown() const { return m_shown; }

private:
    std::function<void(QDialog&)> m_act;
    QTimer m_timer;
    bool m_shown = false;
};
} // namespace

// The service is set up so that an upload would succeed. That it receives no call therefore comes
// from the cancelled editor and not from a refusal.
TEST_F(TavrinShareHandlerTest, TheEditorCancelledOrClosedTellsTheHostOnceAndSendsNothing)
{
    ScriptedUploaderService service;
    service.setReply(QStringLiteral("flexibleAPIVersion"), {QStringLiteral("A")});
    service.setReply(QStringLiteral("newTavrinUploadFiles"), {true});
    service.start();
    UploaderProxy proxy(service.socketPath());
    UploaderStatusProvider status(proxy);
    const QString movie = m_scratch.filePath(QStringLiteral("m.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    const struct {
        const char* name;
        // The two ways of leaving take different paths through the dialog, a click on its button
        // and a close of the window, yet both must end in the same single "cancelled".
        std::function<void(QDialog&)> end;
    } cases[] = {
        {"cancel button", [](QDialog& editor) { editor.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click(); }},
        {"close button", [](QDialog& editor) { editor.close(); }},
    };
    for (const auto& c : cases) {
        Capture capture(movie);
        Delegate delegate;
        TavrinShareProfile profile(&proxy);
        readyToShare(profile);
        TavrinShareHandler handler(&proxy, &status);
        // Declared after the handler because its action asks the handler for the editor, which
        // must be the very dialog found on screen.
        const WhileShown user([&](QDialog& editor) {
            EXPECT_EQ(&editor, handler.editorWindowController()) << c.name;
            c.end(editor);
        });
        handler.shareCapture(&capture, &delegate, &profile);
        EXPECT_TRUE(TestApplication::waitFor([&] { return user.shown(); })) << c.name;
        // Leaves time for a second report, which would come if closing the editor were told to the
        // host by more than one path.
        TestApplication::waitFor([] { return false; }, 300);
        EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("cancelled")}) << c.name;
        EXPECT_EQ(profile.product(), TavrinShareProfile::Quimbly) << c.name;
    }
    // Not even a version question may have been sent: as long as the user has not submitted, the
    // service is left alone.
    EXPECT_TRUE(service.calls().isEmpty()) << qPrintable(service.operations().join(u' '));
    // Hidden files are listed as well, so a copy under a dotted name would be found. A folder that
    // was never made lists as empty and passes.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/halvorn-recorder/PluginFiles/Copies"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(movie)) << "the host's own file stays";
}

// The login and upload profile are complete, so the capture is the only reason left to fail. One
// file has the wrong type; the other has the right extension but no content.
TEST_F(TavrinShareHandlerTest, ACaptureThatCannotBeSharedFailsBeforeAnyEditorShows)
{
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"unsupported type", m_scratch.write(QStringLiteral("notes.txt"), "words")},
        {"empty movie", m_scratch.write(QStringLiteral("empty.mp4"), "")},
    };
    for (const auto& c : cases) {
        Capture capture(c.file);
        Delegate delegate;
        TavrinShareProfile profile(&m_proxy);
        readyToShare(profile);
        TavrinShareHandler handler(&m_proxy, &m_status);
        // No dialog is expected. Should one appear, it is rejected so that the test fails on its
        // checks and does not hang in a modal session.
        const WhileShown user([](QDialog& dialog) { dialog.reject(); });
        handler.shareCapture(&capture, &delegate, &profile);
        TestApplication::waitFor([&] { return !delegate.calls.isEmpty(); });
        TestApplication::waitFor([] { return false; }, 300);
        EXPECT_FALSE(user.shown()) << c.name;
        EXPECT_FALSE(handler.editorWindowController()) << c.name;
        // Stops the case here if the count is wrong, since the next line takes the first entry and
        // an empty list has none.
        ASSERT_EQ(delegate.calls.size(), 1) << c.name;
        EXPECT_TRUE(delegate.calls.first().startsWith(QStringLiteral("failed"))) << c.name;
    }
}

TEST_F(TavrinShareHandlerTest, TheEditorsHelpReachesTheHostsHelpDelegate)
{
    const QString movie = m_scratch.filePath(QStringLiteral("m.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    Capture capture(movie);
    Delegate delegate;
    TavrinShareProfile profile(&m_proxy);
    readyToShare(profile);
    TavrinShareHandler handler(&m_proxy, &m_status);
    Help help;
    const WhileShown user([&](QDialog& editor) {
        // The delegate is set only once the editor is open, so the click must use the one the
        // handler has at that moment, not one captured when the editor was built.
        handler.setHelpDelegate(&help);
        editor.findChild<QPushButton*>(QStringLiteral("helpButton"))->click();
        EXPECT_TRUE(editor.isVisible()) << "help leaves the editor open";
        // Ends the modal session, which is what brings the "cancelled" the test waits for below.
        editor.reject();
    });
    handler.shareCapture(&capture, &delegate, &profile);
    ASSERT_TRUE(TestApplication::waitFor([&] { return !delegate.calls.isEmpty(); }));
    ASSERT_TRUE(user.shown());
    EXPECT_EQ(help.anchors, QStringList{QString()}) << "the help book's start, no anchor";
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("cancelled")});
}

namespace {
namespace Op = HalvornTavrinUploaderProtocol;

// Reads a file whole for a byte-by-byte comparison; one that cannot be opened comes back as an
// empty array.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// One share of a movie without the editor, through its own handler.
struct ShareOfMovie {
    ShareOfMovie(const QString& movie, UploaderProxy& proxy, UploaderStatusProvider& status)
        : capture(movie), profile(&proxy), handler(&proxy, &status)
    {
        readyToShare(profile);
    }
    // The order of these members matters: the handler comes last and is destroyed first, while the
    // capture, delegate and profile it points to still exist.
    Capture capture;
    Delegate delegate;
    TavrinShareProfile profile;
    TavrinShareHandler handler;
};
} // namespace

// Two shares of different movies both named talk.mp4 copy while the service
// holds its answers, so both copies exist at once: each share still hands
// over its own movie, as a file only its user may read, and leaves no copy.
TEST_F(TavrinShareHandlerTest, SameNamedFilesOfSharesAtOnceNeverMeet)
{
    ScriptedUploaderService service;
    service.setReply(QLatin1String(Op::flexibleAPIVersion), {QStringLiteral("A")});
    service.setReply(QLatin1String(Op::newTavrinUploadFiles), {true});
    service.start();
    UploaderProxy proxy(service.socketPath());
    ASSERT_TRUE(QDir().mkpath(FilePaths::capturingDirectory()));
    const QStringList movies{m_scratch.filePath(QStringLiteral("first/talk.mp4")),
                             m_scratch.filePath(QStringLiteral("second/talk.mp4"))};
    // The different picture sizes make the two files differ in content, so a mix-up between the
    // shares shows although both names are the same.
    ASSERT_TRUE(ScratchFolder::makeMovie(movies[0], 160, 120, 1) && ScratchFolder::makeMovie(movies[1], 320, 240, 1));
    service.holdReplies();
    // The status waits with the rest, so the shares' own answer decides.
    UploaderStatusProvider status(proxy);
    // A list, because its elements never move: the handlers hold pointers into their own element,
    // and adding the second share must leave the first where it is.
    std::list<ShareOfMovie> shares;
    for (const QString& movie : movies) {
        ShareOfMovie& share = shares.emplace_back(movie, proxy, status);
        share.handler.shareCaptureWithoutUI(&share.capture, &share.delegate, &share.profile);
        // The service is there: no need to wait for the status, only for the capture to be read.
        ASSERT_TRUE(TestApplication::waitFor([&] { return share.handler.presentation() != nullptr; }));
        share.handler.handleUploadRequest(UploaderStatusProvider::Connected);
    }
    const QString version = QLatin1String(Op::flexibleAPIVersion);
    // Each status asks first, each hand-off once its copy is made.
    ASSERT_TRUE(TestApplication::waitFor([&] { return service.operations().count(version) == 4; }, 15000))
        << "both shares copied and wait for the service";
    service.release();
    const QString upload = QLatin1String(Op::newTavrinUploadFiles);
    // Any call to a delegate counts, whatever it says. A share that ends too early then stops the
    // wait at once, and the message below prints what it was told.
    const auto failed = [&] {
        return std::any_of(shares.begin(), shares.end(), [](const ShareOfMovie& share) { return !share.delegate.calls.isEmpty(); });
    };
    TestApplication::waitFor([&] { return service.operations().count(upload) == 2 || failed(); }, 15000);
    ASSERT_FALSE(failed()) << qPrintable(shares.front().delegate.calls.join(u' ') + u' ' + shares.back().delegate.calls.join(u' '));

    QList<QByteArray> handedOver;
    for (const ScriptedUploaderService::Call& call : service.calls()) {
        if (call.operation != upload)
            continue;
        // Unwraps the first argument, a list of files, down to the path of its first entry. A call
        // of another shape gives an empty path here, and the stat below then fails.
        const QString path = call.arguments.value(0).toList().value(0).toMap().value(QStringLiteral("path")).toString();
        // The word struct is needed because stat also names the function called on the next line.
        // This variable hides the status provider of the same name inside the loop.
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << qPrintable(path);
        // The mask drops the file type bits and keeps the permissions: a regular file with mode
        // 0100600 gives 0600, read and write for the owner only.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << qPrintable(path);
        handedOver.append(contents(path));
    }
    EXPECT_EQ(handedOver.size(), 2);
    // The uploads may arrive in either order, so membership is tested and not position. With
    // exactly two entries, finding both movies means each was handed over once.
    EXPECT_TRUE(handedOver.contains(contents(movies[0])) && handedOver.contains(contents(movies[1])));
    const QString copies = *TavrinCopyFilesOperation::privateCopyDirectory();
    // Waits because the removal may follow the recorded upload call. Folders and hidden entries
    // count too, so an empty folder left behind would also be noticed.
    EXPECT_TRUE(TestApplication::waitFor(
        [&] { return QDir(copies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); }, 5000))
        << "each share's folder goes with its hand-off";
}

// A host may share right after restoring its profile: the remembered login is
// still being checked, and the share waits for its answer (and its code)
// rather than go out without a login.
TEST_F(TavrinShareHandlerTest, AWindowlessShareWaitsForTheRememberedLoginsCheck)
{
    ScriptedUploaderService service;
    service.setReply(QLatin1String(Op::flexibleAPIVersion), {QStringLiteral("A")});
    service.setReply(QLatin1String(Op::isConnected), {true});
    service.setReply(QLatin1String(Op::newTavrinUploadFiles), {true});
    service.start();
    UploaderProxy proxy(service.socketPath());
    UploaderStatusProvider status(proxy);
    ASSERT_TRUE(QDir().mkpath(FilePaths::capturingDirectory()));
    const QString movie = m_scratch.filePath(QStringLiteral("talk.mp4"));
    ASSERT_TRUE(ScratchFolder::makeMovie(movie, 160, 120, 1));
    ShareOfMovie share(movie, proxy, status);
    const TavrinAuthenticationInfoPtr login = share.profile.authInfo();
    // Emptying the code and setting the state to Authenticating puts the profile where a restored
    // one stands while its login is being checked.
    login->setAuthCode(QString());
    share.profile.setAuthenticationStatus(TavrinShareProfile::Authenticating);

    share.handler.shareCaptureWithoutUI(&share.capture, &share.delegate, &share.profile);
    // Waiting for this question first makes sure the service has been reached. Otherwise the 300
    // ms could pass before the share had a chance to upload too early.
    ASSERT_TRUE(TestApplication::waitFor([&] { return service.operations().contains(QLatin1String(Op::isConnected)); }));
    TestApplication::waitFor([] { return false; }, 300);
    EXPECT_FALSE(service.operations().contains(QLatin1String(Op::newTavrinUploadFiles))) << "not before the check";
    // Waiting is not an ending, so the host must have heard neither a failure nor a cancellation.
    EXPECT_TRUE(share.delegate.calls.isEmpty());

    // The check answers on a worker thread.
    std::thread([&] {
        // The code is stored before the status changes, because the change is what lets the share
        // go on and by then it needs the code.
        login->setAuthCode(QStringLiteral("code-1"));
        share.profile.setAuthenticationStatus(TavrinShareProfile::Authenticated);
    }).join();
    ASSERT_TRUE(TestApplication::waitFor([&] { return service.operations().contains(QLatin1String(Op::newTavrinUploadFiles)); }))
        << qPrintable(share.delegate.calls.join(u' '));
    // The change of status must release the waiting share just once, so a second hand-off fails
    // here.
    EXPECT_EQ(service.operations().count(QLatin1String(Op::newTavrinUploadFiles)), 1);
    // Looks only for failures and not for an empty list, since other reports may follow once the
    // upload has been accepted.
    EXPECT_FALSE(share.delegate.calls.join(u' ').contains(QStringLiteral("failed"))) << qPrintable(share.delegate.calls.join(u' '));
}
