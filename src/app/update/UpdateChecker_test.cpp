/*
 * Tests the update dialog by itself and then the whole way from a server's answer to an opened
 * package. The helpers run a check and collect what it caused, open a dialog in a given state and
 * list its visible widgets. Answers and reports arrive as queued calls, so the tests have to run
 * the event loop before they look at most results. The last test is one long sequence in which
 * each step relies on the server version and skip choice left by the step before.
 */
#include "UpdateChecker.h"

#include "ClientUpdateProvider.h"
#include "DefaultApplications.h"
#include "LoginTestServers.h"
#include "NotificationCenter.h"
#include "Preferences.h"
#include "Sheet.h"
#include "TestApplication.h"
#include "XvfbServer.h"
#include "UpdateAvailableViewController.h"
#include "UpdateCheckerDelegate.h"
#include "UploaderProviderFactory.h"
#include "UploaderProxy.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Opening files goes through xdg-open only on a real display.
void useXvfb()
{
    // Static and never deleted, so the display lasts as long as the process.
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(800, 600);
    qputenv("DISPLAY", display->displayName().c_str());
    // Qt chooses its platform when the application object is created, so both variables are set
    // before testApplication().
    qputenv("QT_QPA_PLATFORM", "xcb");
    testApplication();
}

class Delegate : public QObject, public UpdateCheckerDelegate
{
public:
    // Keeps every call, so a test can tell one report from none or from two.
    void updateCheckCompleted(ClientUpdateStatus status) override { statuses.push_back(status); }
    std::vector<ClientUpdateStatus> statuses;
};

// What the delegate heard and how many update notifications were posted
// after one check has been answered.
struct CheckResult {
    std::vector<ClientUpdateStatus> statuses;
    int notifications = 0;
};

// Waits in two steps: first for the provider's work, which posts the answer, then for the event
// loop, which delivers it. The condition is never true, so the loop runs for its full 50
// milliseconds, enough time for a report that should not come to show itself.
void waitForProviderQueue()
{
    UploaderProxy::sharedProxy().uploaderCommunicationQueue().waitForDone();
    processEventsUntil([] { return false; }, 50);
}

// Takes the check as a member pointer, so the manual and the startup check are measured in the
// same way.
CheckResult check(void (UpdateChecker::*which)())
{
    Delegate delegate;
    int notifications = 0;
    // Adds 1 for the update notification and 0 for any other name.
    const auto connection = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification,
                                             [&](const QString& name) { notifications += name == updateAvailableNotification; });
    UpdateChecker::shared().setDelegate(&delegate);
    (UpdateChecker::shared().*which)();
    // The answer comes from the proxy's queue; the delegate hears it on the next turn of the loop.
    waitForProviderQueue();
    // The lambda refers to a local counter, so it must be disconnected before this function
    // returns. The delegate needs no such step, as the checker holds it weakly.
    QObject::disconnect(connection);
    return {delegate.statuses, notifications};
}

// The result follows the order of this list, not that of the screen, and expected lists must be
// written in the same order. The progress bar is included, and a name that is not found is left
// out.
std::vector<QWidget*> visibleButtons(QWidget* dialog)
{
    std::vector<QWidget*> shown;
    for (const char* name : {"updateNowButton", "updateLaterButton", "cancelButton", "okButton", "skipThisVersionButton",
                             "progressBar"}) {
        if (auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(name)); widget && widget->isVisible())
            shown.push_back(widget);
    }
    return shown;
}

QStringList visibleNames(QWidget* dialog)
{
    QStringList names;
    for (QWidget* widget : visibleButtons(dialog))
        names << widget->objectName();
    return names;
}

// The counter is used through its pointer whenever the dialog asks to quit, so it must outlive the
// dialog. Callers hold the result in a QPointer, because closing destroys the dialog.
UpdateAvailableViewController* openDialog(ClientUpdateStatus state, int* quitRequests)
{
    auto* dialog = new UpdateAvailableViewController([quitRequests] { ++*quitRequests; });
    // Has to precede beginSheet(), since the dialog arranges its widgets from this state when it
    // appears.
    dialog->setInitialState(state);
    Sheet::beginSheet(nullptr, dialog);
    processEventsUntil([dialog] { return dialog->isVisible(); });
    return dialog;
}

void saveScreenshot(QWidget* dialog, const QString& name)
{
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    dialog->window()->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(name));
}

TEST(UpdateDialog, EachStateShowsItsTextsAndButtons)
{
    testApplication();
    processScratch();
    const struct {
        ClientUpdateStatus state;
        const char* title;
        const char* subtext;
        QStringList buttons;
    } cases[] = {
        {ClientUpdateStatusNotAsked, "Update Not Available", "Update not available at this time, please try again later.",
         {"okButton"}},
        {ClientUpdateStatusNoUpdate, "Halvorn Tavrin Recorder is up to date!",
         "You are running the most recent version of the Halvorn Tavrin Recorder.", {"okButton"}},
        {ClientUpdateStatusUpdateAvailable, "A new version of Halvorn Tavrin Recorder is available!",
         "This update requires administrator credentials.",
         {"updateNowButton", "updateLaterButton", "skipThisVersionButton"}},
    };
    // Opens a new dialog for each case, so no state can lean on what the one before it left
    // visible.
    for (const auto& c : cases) {
        // Adds the title to a failure message, which otherwise would not tell which case failed.
        SCOPED_TRACE(c.title);
        int quitRequests = 0;
        QPointer<UpdateAvailableViewController> dialog = openDialog(c.state, &quitRequests);
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("subtextLabel"))->text(), QString::fromUtf8(c.subtext));
        EXPECT_EQ(visibleNames(dialog), c.buttons);
        saveScreenshot(dialog, QStringLiteral("update-dialog-state-%1").arg(int(c.state)));
        dialog->closeDialog();
        // Null only once the dialog is destroyed, so this checks more than that it was hidden.
        EXPECT_TRUE(processEventsUntil([&dialog] { return dialog.isNull(); }));
    }
}

TEST(UpdateDialog, AFailedDownloadShowsUpdateNotAvailable)
{
    testApplication();
    processScratch();
    // An address no download can start from, so the failure needs no server.
    Preferences::sharedPreferences().setClientDownloadUrl(QStringLiteral("not an address"));
    int quitRequests = 0;
    QPointer<UpdateAvailableViewController> dialog = openDialog(ClientUpdateStatusUpdateAvailable, &quitRequests);
    dialog->findChild<QPushButton*>(QStringLiteral("updateNowButton"))->click();
    // Read straight after the click with no event loop in between: the failure is reported inside
    // the click, and the downloading text must not replace it.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Update Not Available"));
    EXPECT_EQ(visibleNames(dialog), QStringList{QStringLiteral("okButton")});
    // The dialog has moved from "update available" to the state that stands for a failure.
    EXPECT_EQ(dialog->initialState(), ClientUpdateStatusNotAsked);
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_TRUE(processEventsUntil([&dialog] { return dialog.isNull(); }));
    // Quitting is for an opened package; a failed download must leave the application running.
    EXPECT_EQ(quitRequests, 0);
}

// The whole road against the real uploader service and development server,
// in the order the provider's process-wide answer allows: no update first.
TEST(UpdateCheck, FromTheServersAnswerToTheOpenedPackage)
{
    useXvfb();
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    DefaultApplications applications;
    // Installs the development server's public key, against which the downloaded package's
    // signature is checked.
    installValues({{QStringLiteral("UpdateSigningPublicKeyFile"),
                    servers.server().statePath() + QStringLiteral("/update-signing-public.pem")}});

    // The same answer, no update, is asked for in both ways: the manual check tells the delegate,
    // the startup check stays silent, and neither posts a notification.
    const CheckResult upToDate = check(&UpdateChecker::checkForUpdates);
    EXPECT_EQ(upToDate.statuses, std::vector{ClientUpdateStatusNoUpdate});
    EXPECT_EQ(upToDate.notifications, 0);
    const CheckResult quietStart = check(&UpdateChecker::checkForUpdatesOnStartup);
    EXPECT_TRUE(quietStart.statuses.empty());
    EXPECT_EQ(quietStart.notifications, 0);

    // From here on the server offers a newer version.
    ASSERT_TRUE(servers.server().control(R"({"clientVersion": "9.0.0"})"));
    const CheckResult offered = check(&UpdateChecker::checkForUpdatesOnStartup);
    EXPECT_EQ(offered.statuses, std::vector{ClientUpdateStatusUpdateAvailable});
    EXPECT_EQ(offered.notifications, 1);

    int quitRequests = 0;
    QPointer<UpdateAvailableViewController> later = openDialog(ClientUpdateStatusUpdateAvailable, &quitRequests);
    // Ticking the box alone stores nothing; the click on "Update Later" does.
    later->findChild<QCheckBox*>(QStringLiteral("skipThisVersionButton"))->setChecked(true);
    later->findChild<QPushButton*>(QStringLiteral("updateLaterButton"))->click();
    waitForProviderQueue();
    EXPECT_TRUE(later.isNull());
    EXPECT_TRUE(UploaderProviderFactory::clientUpdateProvider()->shouldSkipVersion());
    const CheckResult skipped = check(&UpdateChecker::checkForUpdatesOnStartup);
    EXPECT_TRUE(skipped.statuses.empty()) << "a skipped version shows no dialog at start";
    EXPECT_EQ(skipped.notifications, 1) << "but the toolbar still learns of it";
    // A check the user asks for reports the version even though it is skipped.
    EXPECT_EQ(check(&UpdateChecker::checkForUpdates).statuses, std::vector{ClientUpdateStatusUpdateAvailable});

    QPointer<UpdateAvailableViewController> unskip = openDialog(ClientUpdateStatusUpdateAvailable, &quitRequests);
    EXPECT_TRUE(unskip->findChild<QCheckBox*>(QStringLiteral("skipThisVersionButton"))->isChecked())
        << "ticked while the version is skipped";
    // The way back: unticked, "Update Later" clears the skip, which the next dialog then shows.
    unskip->findChild<QCheckBox*>(QStringLiteral("skipThisVersionButton"))->setChecked(false);
    unskip->findChild<QPushButton*>(QStringLiteral("updateLaterButton"))->click();
    waitForProviderQueue();
    EXPECT_FALSE(UploaderProviderFactory::clientUpdateProvider()->shouldSkipVersion());

    QPointer<UpdateAvailableViewController> dialog = openDialog(ClientUpdateStatusUpdateAvailable, &quitRequests);
    EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("skipThisVersionButton"))->isChecked());
    dialog->findChild<QPushButton*>(QStringLiteral("updateNowButton"))->click();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(), QStringLiteral("Downloading update..."));
    // Checked before the event loop runs again, so no report of the download can have changed the
    // dialog yet.
    EXPECT_EQ(visibleNames(dialog), (QStringList{QStringLiteral("cancelButton"), QStringLiteral("progressBar")}));
    saveScreenshot(dialog, QStringLiteral("update-dialog-downloading"));
    // Allows 20 seconds, as download, signature check and unpacking all lie before the request to
    // quit.
    ASSERT_TRUE(processEventsUntil([&] { return quitRequests > 0; }, 20000));
    EXPECT_TRUE(processEventsUntil([&dialog] { return dialog.isNull(); })) << "the dialog closes when the download completes";
    // Opening goes through another program, so its record may appear later than the request to
    // quit.
    ASSERT_TRUE(processEventsUntil([&] { return !applications.opened().isEmpty(); }));
    const QString package = applications.opened().first();
    EXPECT_TRUE(package.endsWith(QStringLiteral("/HalvornRecorder/HalvornTavrinInstaller.deb")));
    // Shows that the file is a readable Debian package and not merely one with the right name.
    EXPECT_TRUE(ScratchFolder::toolAccepts(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), package}));
    // Removes the whole unpack folder: for "/tmp/x/sub/p.deb" the path is "/tmp/x/sub", and ".."
    // leads to "/tmp/x".
    QDir(QFileInfo(package).path() + QStringLiteral("/..")).removeRecursively();
}

} // namespace
