// Everything of the plug-in that opens the user's browser, on a private X
// display (offscreen, nothing is opened): the browser login finished in
// headless Chromium against the development server, the help book and the
// forgotten-password page. The default browser is the test's own, which
// records each address.
#include "BrowserCallback.h"
#include "DefaultApplications.h"
#include "LaunchBrowserLoginViewController.h"
#include "LoginViewController.h"
#include "ProfileViewController.h"
#include "ShareFixture.h"
#include "TavrinProfileViewController.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "WebDriverBrowser.h"
#include "XvfbServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <future>

#include <signal.h>

using namespace VorleskTavrin;

namespace {
void useXvfb()
{
    static QVXCapture::testing::XvfbServer* display = new QVXCapture::testing::XvfbServer(1024, 768);
    qputenv("DISPLAY", display->displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    TestApplication::ensure();
}

// A blocking browser call made on another thread while this one serves the
// plug-in's callback.
template <typename Call>
auto whileServing(Call call)
{
    auto result = std::async(std::launch::async, call);
    TestApplication::waitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                             90000);
    return result.get();
}

QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

class BrowserOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useXvfb();
        ASSERT_TRUE(m_fixture.server().isRunning());
    }

    QString waitForOpenedAddress(qsizetype count)
    {
        TestApplication::waitFor([&] { return m_applications.opened().size() >= count; });
        return m_applications.opened().value(count - 1);
    }

    template <typename View>
    View* waitForChild(TavrinProfileViewController& container)
    {
        View* child = nullptr;
        TestApplication::waitFor([&] { return (child = qobject_cast<View*>(container.liveChild())) != nullptr; });
        return child;
    }

    ShareFixture m_fixture;
    DefaultApplications m_applications;
};

class ChromiumLoginTest : public BrowserOpeningTest
{
protected:
    void SetUp() override
    {
        BrowserOpeningTest::SetUp();
        ASSERT_TRUE(m_fixture.server().control(R"({"loginType":"browser"})"));
    }
};

// The processes whose command line names the folder.
int processesNaming(const QString& folder)
{
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(folder.toUtf8()))
            ++count;
    }
    return count;
}
} // namespace

TEST_F(ChromiumLoginTest, ALoginShowsTheAccountTheBrowserLandsAndLogOutOpensTheLogOutPage)
{
    WebDriverBrowser browser;
    ASSERT_TRUE(browser.isReady());
    TavrinShareProfile profile;
    TavrinProfileViewController container(&profile);
    container.show();
    auto* login = waitForChild<LaunchBrowserLoginViewController>(container);
    ASSERT_NE(login, nullptr) << "a server with browser login gets the browser login";
    const QUrl opened(waitForOpenedAddress(1));
    EXPECT_EQ(opened.path(), QStringLiteral("/login"));
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("apiKey")), QStringLiteral("devserver-api-key"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("port")), QString::number(login->port()));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("logout")));

    ASSERT_TRUE(whileServing([&] { return browser.navigate(opened.toString()); }));
    ASSERT_TRUE(whileServing([&] { return browser.type("input[name=username]", "Ada"); }));
    ASSERT_TRUE(whileServing([&] { return browser.type("input[name=password]", "Correct-Horse-7"); }));
    whileServing([&] { return browser.click("button[type=submit]:not([name])"); });

    auto* account = waitForChild<ProfileViewController>(container);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->findChild<QLabel*>(QStringLiteral("accountText"))->text(), QStringLiteral("Ada Lovelace (Ada)"));
    EXPECT_EQ(profile.authenticationStatus(), TavrinShareProfile::Authenticated);
    EXPECT_FALSE(profile.rememberAuthInfo()) << "a browser login is not remembered";
    EXPECT_TRUE(TestApplication::waitFor(
        [&] { return whileServing([&] { return browser.currentUrl(); }).endsWith(QStringLiteral("/landing")); }));

    account->findChild<QAbstractButton*>(QStringLiteral("loginLogoutButton"))->click();
    ASSERT_NE(waitForChild<LaunchBrowserLoginViewController>(container), nullptr);
    const QString logout = waitForOpenedAddress(2);
    EXPECT_TRUE(logout.endsWith(QStringLiteral("&logout=true"))) << qPrintable(logout);
    EXPECT_FALSE(profile.authInfo());
    ASSERT_TRUE(whileServing([&] { return browser.navigate(logout); }));
    EXPECT_TRUE(whileServing([&] { return browser.pageText(); }).contains(QStringLiteral("logged out")));
}

// Another local user who finds the port brings the callback of its own
// account: the connection is closed unanswered, and the callback the
// presenter's own browser then brings logs the presenter in.
TEST_F(ChromiumLoginTest, OnlyTheCallbackOfThePresentersOwnProcessesLogsIn)
{
    SKIP_UNLESS_ANOTHER_USER_CAN_ACT();
    TavrinShareProfile profile;
    TavrinProfileViewController container(&profile);
    container.show();
    auto* login = waitForChild<LaunchBrowserLoginViewController>(container);
    ASSERT_NE(login, nullptr);
    ASSERT_FALSE(waitForOpenedAddress(1).isEmpty()) << "the login page went to the test's browser";
    const auto callback = [&](const QString& user, const QString& password) {
        return BrowserCallback::requestLine(m_fixture.server().address(), m_fixture.server().certificatePath(),
                                            login->port(), user, password);
    };

    const QString strangers = callback(QStringLiteral("Vic"), QStringLiteral("Videos-Only-4"));
    ASSERT_TRUE(strangers.contains(QStringLiteral("authcode="))) << qPrintable(strangers);
    EXPECT_EQ(BrowserCallback::send(login->port(), strangers, true), QByteArray()) << "closed unanswered";
    TestApplication::waitFor([] { return false; }, 300);
    EXPECT_FALSE(profile.authInfo());
    ASSERT_TRUE(login->isListening()) << "still waiting for the presenter's callback";

    const QByteArray reply =
        BrowserCallback::send(login->port(), callback(QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7")), false);
    EXPECT_TRUE(reply.contains("window.location.replace")) << reply.constData();
    auto* account = waitForChild<ProfileViewController>(container);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->findChild<QLabel*>(QStringLiteral("accountText"))->text(), QStringLiteral("Ada Lovelace (Ada)"));
}

TEST_F(ChromiumLoginTest, ARefusedOrCancelledLoginIsToldAndNeverShowsTheAccount)
{
    WebDriverBrowser browser;
    ASSERT_TRUE(browser.isReady());
    const struct {
        const char* name;
        const char* password; // nullptr: the form's Cancel
        const char* told;
    } cases[] = {{"cancelled", nullptr, "The login was cancelled."},
                 {"wrong password", "Wrong-Horse", "Invalid username or password."}};
    qsizetype opened = 0;
    for (const auto& c : cases) {
        TavrinShareProfile profile;
        TavrinProfileViewController container(&profile);
        container.show();
        ASSERT_NE(waitForChild<LaunchBrowserLoginViewController>(container), nullptr) << c.name;
        const QString address = waitForOpenedAddress(++opened);
        ASSERT_TRUE(whileServing([&] { return browser.navigate(address); })) << c.name;
        if (c.password) {
            whileServing([&] { return browser.type("input[name=username]", "Ada"); });
            whileServing([&] { return browser.type("input[name=password]", c.password); });
            whileServing([&] { return browser.click("button[type=submit]:not([name])"); });
        } else {
            whileServing([&] { return browser.click("button[name=cancel]"); });
        }
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(TestApplication::waitFor([&] { return (alert = visibleAlert()) != nullptr; })) << c.name;
        EXPECT_EQ(alert->text(), QStringLiteral("Authorization Failed")) << c.name;
        EXPECT_EQ(alert->informativeText(), QString::fromUtf8(c.told)) << c.name;
        alert->close();
        TestApplication::waitFor([] { return false; }, 300);
        EXPECT_TRUE(qobject_cast<LaunchBrowserLoginViewController*>(container.liveChild())) << c.name;
        EXPECT_FALSE(profile.authInfo()) << c.name;
    }
}

// A test program that ends without ending its browser (a crash, a time-out) takes the driver
// with it; the browser and its helpers go with the driver.
TEST(WebDriverBrowserTest, TheBrowserAndItsHelpersGoWithTheDriver)
{
    WebDriverBrowser browser;
    ASSERT_TRUE(browser.isReady());
    ASSERT_GT(processesNaming(browser.profileFolder()), 0);
    ::kill(pid_t(browser.driverProcessId()), SIGKILL);
    EXPECT_TRUE(TestApplication::waitFor([&] { return processesNaming(browser.profileFolder()) == 0; }, 10000))
        << processesNaming(browser.profileFolder()) << " left";
}

TEST_F(BrowserOpeningTest, HelpAndForgottenPasswordOpenTheirPagesInTheBrowser)
{
    TavrinShareProfile profile;
    TavrinProfileViewController container(&profile);
    container.showHelp();
    // The opener drops a local file's anchor; the page it is given sends the browser on.
    QFile page(waitForOpenedAddress(1));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << qPrintable(page.fileName());
    const QByteArray text = page.readAll();
    const qsizetype start = text.indexOf("url=");
    const QUrl help = QUrl::fromEncoded(text.mid(start + 4, text.indexOf('"', start) - start - 4));
    ASSERT_TRUE(help.isLocalFile()) << text.constData();
    EXPECT_TRUE(help.path().endsWith(QStringLiteral("/Halvorn Tavrin Help/index.html"))) << text.constData();
    EXPECT_TRUE(QFileInfo::exists(help.toLocalFile())) << "the book lies beside the plug-in";
    EXPECT_EQ(help.fragment(), QStringLiteral("access"));

    LoginViewController login(nullptr);
    login.show();
    login.forgotPassword();
    EXPECT_EQ(waitForOpenedAddress(2),
              QStringLiteral("https://%1/tavrin/forgotpassword.aspx").arg(m_fixture.server().address()));

    // Offline: the user is told whom to ask, and no page opens.
    ShareFixture::setFlexibleAPIVersion(QStringLiteral("9"));
    login.forgotPassword();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(TestApplication::waitFor([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Contact your Halvorn Tavrin administrator to get a new password."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Halvorn Tavrin is offline and cannot process your request for a new password."));
    alert->close();
    EXPECT_EQ(m_applications.opened().size(), 2);
}
