/*
 * Drives the browser login from end to end: the login sheet opens on a private display, the tests
 * pick up the address it hands to the default browser, and a headless browser or a plain socket
 * brings a request to the sheet's loopback listener. The sheet lives on the test's own thread, so
 * that thread has to keep processing events while something else talks to the listener.
 * whileServing() does this for blocking browser calls, processEventsUntil() for the rest.
 * LoginManager is shared by the whole process, so SetUp() clears its presenter before each test.
 */
#include "LaunchBrowserLoginViewController.h"

#include "BrowserCallback.h"
#include "DefaultApplications.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "SheetDriver.h"
#include "WebDriverBrowser.h"
#include "XvfbServer.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <future>

namespace {
// Runs a blocking browser call on another thread while this one serves the
// login sheet's events.
template <typename Call>
auto whileServing(Call call)
{
    // The call itself is copied to the other thread, but what it captures by reference must stay
    // alive; get() sees to that, as it does not return before the call has ended. Past the 90
    // seconds get() waits without serving events.
    auto result = std::async(std::launch::async, call);
    processEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 90000);
    return result.get();
}

void saveScreenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
    // Lets pending paint events run first, so the picture shows the window's current content.
    QCoreApplication::processEvents();
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    shot.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

// The browser login on a private X display, with a default browser whose
// addresses go to headless Chromium.
class BrowserLoginTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Deliberately never deleted: the display has to outlast the windows of all tests, and a
        // repeated run of the suite finds the same one. Without a display name the environment
        // stays as it was.
        static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
        if (!display->displayName().empty()) {
            qputenv("DISPLAY", display->displayName().c_str());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_servers.isRunning());
        // Makes the server announce browser login, on which the type of view in the sheet depends.
        ASSERT_TRUE(m_servers.server().control(R"({"loginType":"browser"})"));
        // A presenter left by an earlier test would make the sheet log out instead of waiting for
        // a login.
        LoginManager::shared().setLoggedInPresenter(nullptr);
    }

    LaunchBrowserLoginViewController* openBrowserLogin()
    {
        // Null when no sheet opened or when it shows another kind of login view, so callers check
        // the result before using it.
        LoginViewController* content = m_driver.openLoginSheet();
        return content ? qobject_cast<LaunchBrowserLoginViewController*>(content->loginView()) : nullptr;
    }

    QString waitForOpenedAddress(qsizetype count)
    {
        // count is the running total since the fixture was made, not the number of new addresses:
        // a second login in the same test waits for 2. After a timeout value() gives an empty
        // string instead of reading past the end.
        processEventsUntil([&] { return m_applications.opened().size() >= count; }, 20000);
        return m_applications.opened().value(count - 1);
    }

    LoginTestServers m_servers;
    DefaultApplications m_applications;
    SheetDriver m_driver;
};
} // namespace

TEST_F(BrowserLoginTest, TheWebLoginLogsTheDemoUserInAndTheBrowserLandsOnTheLandingPage)
{
    WebDriverBrowser browser;
    ASSERT_TRUE(browser.isReady());
    LaunchBrowserLoginViewController* login = openBrowserLogin();
    ASSERT_NE(login, nullptr) << "a server with browser login gets the browser login";
    const QUrl opened(waitForOpenedAddress(1));
    ASSERT_TRUE(opened.isValid());
    EXPECT_EQ(opened.path(), QStringLiteral("/login"));
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("apiKey")), QStringLiteral("devserver-api-key"));
    // The page sends the browser back to this port, so the address must carry the one the listener
    // really got.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("port")), QString::number(login->listeningPort()));
    EXPECT_NE(login->listeningPort(), 5050);
    EXPECT_EQ(login->listenSocket()->serverAddress(), QHostAddress(QHostAddress::LocalHost)) << "loopback only";
    EXPECT_EQ(login->messageLabel()->text(), QStringLiteral("Continue logging in through your default browser."));
    saveScreenshot(m_driver.sheet(), QStringLiteral("browser-login-sheet"));

    // Called through whileServing() because the browser ends up talking to the listener on this
    // thread; a direct call could wait for an answer that this thread is too busy to give.
    ASSERT_TRUE(whileServing([&] { return browser.navigate(opened.toString()); }));
    ASSERT_TRUE(whileServing([&] { return browser.type("input[name=username]", "demo"); }));
    ASSERT_TRUE(whileServing([&] { return browser.type("input[name=password]", "demo"); }));
    // The selector means the submit button without a name, as the cancel button of the same page
    // has one. Whether the login worked shows in the sheet closing, not in the click's result.
    whileServing([&] { return browser.click("button[type=submit]:not([name])"); });

    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 30000));
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->userName(), QStringLiteral("demo"));
    EXPECT_EQ(presenter->fullName(), QStringLiteral("Demo Presenter"));
    EXPECT_EQ(presenter->emailAddress(), QStringLiteral("demo@example.invalid"));
    EXPECT_EQ(presenter->authCode().size(), 32);
    // The landing page is reached by a script in the listener's reply, so the address may change
    // only some time after the sheet has closed; it is asked for repeatedly.
    EXPECT_TRUE(processEventsUntil([&] { return whileServing([&] { return browser.currentUrl(); }).endsWith("/landing"); },
                                   20000));

    // Logged in, the sheet logs out, in the browser as well, and closes itself.
    ASSERT_NE(openBrowserLogin(), nullptr);
    // The first login's address is still in the list, hence the second entry.
    const QString logout = waitForOpenedAddress(2);
    EXPECT_TRUE(logout.endsWith(QStringLiteral("&logout=true"))) << logout.toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }));
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
    // Opening the address is what ends the session in the browser; the sheet has only logged out
    // the recorder.
    ASSERT_TRUE(whileServing([&] { return browser.navigate(logout); }));
}

// Another local user who finds the port brings a callback (the development
// server's one account stands for the other user's own): the connection is
// closed unanswered, and the same callback from the presenter's own process
// logs the presenter in.
TEST_F(BrowserLoginTest, OnlyTheCallbackOfThePresentersOwnProcessesLogsIn)
{
    SKIP_UNLESS_ANOTHER_USER_CAN_ACT();
    LaunchBrowserLoginViewController* login = openBrowserLogin();
    ASSERT_NE(login, nullptr);
    ASSERT_FALSE(waitForOpenedAddress(1).isEmpty()) << "the login page went to the test's browser";
    ASSERT_TRUE(login->listenSocket() && login->listenSocket()->isListening());
    const quint16 port = login->listeningPort();
    // Fetched once and sent twice below, so that the two attempts differ only in who sends them.
    const QString callback = BrowserCallback::requestLine(m_servers.server().address(),
                                                          m_servers.server().certificatePath(), port,
                                                          QStringLiteral("demo"), QStringLiteral("demo"));
    ASSERT_TRUE(callback.contains(QStringLiteral("authcode="))) << qPrintable(callback);

    EXPECT_EQ(BrowserCallback::send(port, callback, true), QByteArray()) << "closed unanswered";
    // The condition never holds, so this simply serves events for 300 ms and gives a wrongly
    // accepted callback the time to log someone in.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
    ASSERT_TRUE(login->listenSocket() && login->listenSocket()->isListening()) << "still waiting for the presenter";

    // An admitted connection that sends nothing. It shows that the listener, once it has read a
    // request, drops idle connections as well.
    QTcpSocket spare;
    spare.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(processEventsUntil([&] { return spare.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray reply = BrowserCallback::send(port, callback, false);
    EXPECT_TRUE(reply.contains("window.location.replace")) << reply.constData();
    EXPECT_TRUE(processEventsUntil([&] { return spare.state() == QAbstractSocket::UnconnectedState; }))
        << "every other connection closes with the callback";
    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 30000));
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->userName(), QStringLiteral("demo"));
}

TEST_F(BrowserLoginTest, AFailedWebLoginClosesTheSheetWithoutALogin)
{
    WebDriverBrowser browser;
    ASSERT_TRUE(browser.isReady());
    ASSERT_NE(openBrowserLogin(), nullptr);
    const QString opened = waitForOpenedAddress(1);
    ASSERT_TRUE(whileServing([&] { return browser.navigate(opened); }));
    // The page then reports a failure to the listener, which ends the login with an error and
    // without a presenter.
    whileServing([&] { return browser.click("button[name=cancel]"); });
    EXPECT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 30000));
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
}

TEST_F(BrowserLoginTest, TheListenerAnswersWellFormedAndDropsOversizedRequests)
{
    LaunchBrowserLoginViewController* login = openBrowserLogin();
    ASSERT_NE(login, nullptr);
    // The listener starts only when the sheet has appeared, so the port is not used before that.
    ASSERT_TRUE(processEventsUntil([&] { return login->listenSocket() && login->listenSocket()->isListening(); }));
    // Sends one request over a real connection and collects the reply until the other side closes.
    // The last readAll() picks up bytes that arrived together with the close.
    auto exchange = [&](const QByteArray& request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, login->listeningPort());
        processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
        socket.write(request);
        QByteArray reply;
        processEventsUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        return reply + socket.readAll();
    };
    // The request line alone has more than 9000 characters and is over the limit: the connection
    // is aborted without a reply, and the listener stays, since only a complete request ends it.
    EXPECT_TRUE(exchange("GET /?" + QByteArray(9000, 'x') + " HTTP/1.1\r\n\r\n").isEmpty());
    ASSERT_TRUE(login->listenSocket() && login->listenSocket()->isListening()) << "still waiting for the callback";

    const QByteArray reply = exchange("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0) << reply.toStdString();
    const QByteArray head = reply.left(headEnd);
    // The four bytes skipped are the blank line between head and body.
    const QByteArray body = reply.mid(headEnd + 4);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.contains("\r\nContent-Type: text/html; charset=utf-8"));
    EXPECT_TRUE(head.contains("\r\nConnection: close"));
    // Compared with the body as received, so a wrong length or a cut-off reply would both show.
    EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(body.size())));
    const QByteArray landing = "https://" + m_servers.server().address().toUtf8() + "/landing";
    EXPECT_EQ(body, "<html><body><script type=\"text/javascript\">window.location.replace(\"" + landing +
                        "\");</script></body></html>");
    EXPECT_TRUE(m_driver.sheetIsOpen()) << "a request without the login's entries logs nobody in";
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
}
