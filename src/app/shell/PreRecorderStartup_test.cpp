// The pre-recorder's start-up steps against the real uploader service and the
// development server: the first-connection screen and analytics, the cached
// browser login and the remembered login.
#include "FederatedLoginCache.h"
#include "KeychainAccess.h"
#include "LoginAddresses.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "Preferences.h"
#include "PreRecorderViewController.h"
#include "PreRecorderWindowController.h"
#include "RevulyticsHelper.h"
#include "SecretServiceSession.h"
#include "TestApplication.h"
#include "UserDefaults.h"
#include "WindowController.h"

#include <QAction>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Login and analytics live in shared objects that outlast a test, so both are reset around each
// one. Tests show the pre-recorder and then read those objects to see which start-up steps ran.
class PreRecorderStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        processScratch();
        LoginManager::shared().setLoggedInPresenter(nullptr);
        // analyticsStarted reads this flag, so a start from an earlier test would otherwise count
        // for this one.
        RevulyticsHelper::shared().micsTracked = false;
    }
    void TearDown() override
    {
        delete m_window;
        LoginManager::shared().setLoggedInPresenter(nullptr);
    }

    // The pre-recorder alone in a window, as each showing makes it anew.
    PreRecorderViewController* showPreRecorder()
    {
        // The former window goes first. Treat a controller returned earlier as gone after this
        // call.
        delete m_window;
        auto* preRecorder = new PreRecorderViewController;
        auto* window = new WindowController(preRecorder);
        window->showWindow();
        m_window = window;
        return preRecorder;
    }
    static bool analyticsStarted() { return RevulyticsHelper::shared().micsTracked; }
    // Puts the stored state back to a first start, which brings the first-connection screen. It
    // must run before the pre-recorder is shown.
    static void forgetTheServer() { UserDefaults::removeObject(QStringLiteral("HasContactedTavrinServer")); }

    // Typed as a plain widget because tests put either a WindowController or a
    // PreRecorderWindowController in it.
    QPointer<QWidget> m_window;
};

} // namespace

TEST_F(PreRecorderStartupTest, TheFirstConnectionScreenShowsUntilTheServerAnswersAndAnalyticsWaitForIt)
{
    LoginTestServers servers;
    ASSERT_TRUE(servers.isRunning());
    ASSERT_TRUE(RevulyticsHelper::shared().sendData());
    forgetTheServer();
    // The pointer turns null when the screen is deleted, and that is the sign the test waits for.
    QPointer<InitialLoadViewController> screen = showPreRecorder()->initialLoadViewController();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(analyticsStarted());
    ASSERT_TRUE(processEventsUntil([&] { return screen.isNull(); }, 20000));
    EXPECT_TRUE(analyticsStarted());

    // Once the server was reached, a showing starts analytics at once.
    Preferences::sharedPreferences().setHasContactedServer();
    // Cleared after the first half, so only the second showing can set it again.
    RevulyticsHelper::shared().micsTracked = false;
    EXPECT_EQ(showPreRecorder()->initialLoadViewController(), nullptr);
    EXPECT_TRUE(analyticsStarted());
}

TEST_F(PreRecorderStartupTest, WhileTheScreenIsOfflineAnalyticsDoNotStart)
{
    QString address;
    QString certificate;
    {
        // Lives just long enough to give a real address and certificate. When the block ends the
        // server is gone, and the service below is pointed at an address where it no longer
        // answers.
        DevServerProcess gone;
        address = gone.address();
        certificate = gone.certificatePath();
    }
    // Removed before the service starts, so a socket found at this path is the new service's own.
    QFile::remove(FilePaths::uploaderSocketPath());
    UploaderServiceProcess service(address, certificate);
    forgetTheServer();
    QPointer<InitialLoadViewController> screen = showPreRecorder()->initialLoadViewController();
    ASSERT_NE(screen, nullptr);
    // isHidden tells whether the no-connection view itself was hidden, whatever the state of its
    // parents.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->noConnectionView()->isHidden(); }, 25000));
    EXPECT_FALSE(analyticsStarted());
    // The screen must stay up while there is no connection; it goes away only in the test where
    // the server answers.
    EXPECT_FALSE(screen.isNull());
}

namespace {

// Adds a working keyring and a reachable server, and marks the server as contacted so that the
// login steps are not held up by the first-connection screen.
class PreRecorderLoginTest : public PreRecorderStartupTest {
protected:
    void SetUp() override
    {
        PreRecorderStartupTest::SetUp();
        ASSERT_TRUE(m_secrets.isAvailable());
        // The keyring may still be setting up its collection when the daemon answers.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Writes a probe entry and reads it back until it matches, at most 100 times with 50
            // ms between, about 5 seconds of waiting.
            KeychainAccess::savePasswordToKeychainForUser("probe", "ready", "Halvorn Recorder Test Probe");
            if (KeychainAccess::getPasswordFromKeychainForUser("probe", "Halvorn Recorder Test Probe") == "ready")
                break;
            QThread::msleep(50);
        }
        ASSERT_TRUE(m_servers.isRunning());
        Preferences::sharedPreferences().setHasContactedServer();
        UserDefaults::setObject(FederatedLoginCache::stayLoggedInKey, true);
    }

    // One keyring session is shared by the tests, while the servers below are started anew for
    // each test.
    const SecretServiceSession& m_secrets = SecretServiceSession::shared();
    LoginTestServers m_servers;
};

} // namespace

TEST_F(PreRecorderLoginTest, TheCachedBrowserLoginIsRestoredAtEveryShowing)
{
    ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
    // Fills the cache directly, in place of a real login through the browser.
    FederatedLoginCache::storePresenter(*Presenter::create("demo", "Demo Presenter", "demo@example.invalid",
                                                           "0123456789abcdef0123456789abcdef"));
    for (int showing = 0; showing < 2; ++showing) {
        // Logged out before each showing, so the second cannot pass on the login the first one
        // restored.
        LoginManager::shared().setLoggedInPresenter(nullptr);
        showPreRecorder();
        // Read straight after showing, so the cached login has to be restored by then.
        const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
        ASSERT_NE(presenter, nullptr) << "showing " << showing;
        EXPECT_EQ(presenter->userName(), QStringLiteral("demo"));
    }
    // The cache outlives the fixture; a presenter left in it could log in a later test.
    FederatedLoginCache::removeCachedPresenter();
}

TEST_F(PreRecorderLoginTest, TheRememberedLoginComesOncePerRunAndShowsInTheToolbar)
{
    // A server without a browser login.
    ASSERT_TRUE(m_servers.server().control(R"({"loginType":"password"})"));
    // The change of login type arrives with a delay, seen when the browser login address becomes
    // empty.
    ASSERT_TRUE(processEventsUntil([] { return LoginAddresses::halvornLoginUrl(true).isEmpty(); }));
    // Logs in and out again, so the presenter found later can only come from what was remembered.
    LoginManager::shared().guestLogin("Visitor", "v@example.invalid", true);
    LoginManager::shared().setLoggedInPresenter(nullptr);
    // A static flag for the whole run. Clearing it lets the next window try the remembered login.
    PreRecorderWindowController::hasAttemptedLogin = false;
    // The window is never shown: making it is enough to log in and fill the toolbar and title.
    auto* first = new PreRecorderWindowController;
    m_window = first;
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->fullName(), QStringLiteral("Visitor"));
    EXPECT_EQ(first->loginToolbarItem()->text(), QStringLiteral("Log Out"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Halvorn Tavrin Recorder - Visitor (Guest)"));

    // After a recording the next window does not log in again.
    delete m_window;
    LoginManager::shared().setLoggedInPresenter(nullptr);
    // The flag is still set from the first window, so this one must leave the presenter empty.
    m_window = new PreRecorderWindowController;
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
}
