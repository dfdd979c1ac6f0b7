// Which view the plug-in's settings show, against the real uploader service
// and the development server, and answers that arrive after their view or
// the whole container is gone.
#include "TavrinProfileViewController.h"

#include "DestinationSelectionViewController.h"
#include "FilePaths.h"
#include "LaunchBrowserLoginViewController.h"
#include "LoginViewController.h"
#include "NoServersController.h"
#include "ProfileViewController.h"
#include "PropertyList.h"
#include "ShareFixture.h"
#include "TavrinAuthenticationInfo.h"
#include "TavrinDestinationListProtocol.h"
#include "TavrinShareProfile.h"
#include "TestApplication.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderStatusProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// A host's server list; its sign-in answers at once unless held back.
class HostList : public TavrinDestinationListProtocol
{
public:
    // The flags stay fixed for a test: canRefresh decides whether the container asks for a user at
    // all, and an empty user stands for a host without one.
    HostList(bool canRefresh, QVariantMap signedInUser, bool holdSignIn = false)
        : m_canRefresh(canRefresh), m_signedInUser(std::move(signedInUser)), m_holdSignIn(holdSignIn)
    {
    }

    bool canRefreshList() const override { return m_canRefresh; }
    void requestOAuthInformation(OAuthHandler handler) override
    {
        // A held handler is not called here; the test calls it itself, after the container has
        // been destroyed.
        if (m_holdSignIn)
            held = std::move(handler);
        else
            handler(m_signedInUser);
    }
    void getTavrinDestinations(DestinationsHandler handler) override
    {
        handler({QVariantMap{{QStringLiteral("destinationUrl"), QStringLiteral("tavrin.example.edu")}}});
    }
    void forceRefreshTavrinDestinations(DestinationsHandler handler) override { getTavrinDestinations(handler); }

    // Empty until the container has asked, so it also tells a test that the question was put.
    OAuthHandler held;

private:
    bool m_canRefresh;
    QVariantMap m_signedInUser;
    bool m_holdSignIn;
};

// List offers servers but cannot sign in. The two sign-in kinds differ only in the token they pass
// on, one known to the development server and one not.
enum class Host { None, List, SignIn, SignInUnknownToken };
enum class Login { None, Checking, LoggedIn };

// One row of the decision table: the first fields set up the surroundings, and shown is the text
// shownView must return in the end.
struct DecisionCase {
    const char* name;
    bool defaultServer;
    Host host;
    Login login;
    bool connected;
    const char* loginType;
    bool afterServerChosen; // the decision the server list asks for once a server is chosen
    const char* shown;
};

QVariantMap hostUser(const char* token)
{
    return {{QStringLiteral("userName"), QStringLiteral("Ada at the Host")},
            {QStringLiteral("emailAddress"), QStringLiteral("ada@host.example")},
            {QStringLiteral("accessToken"), QString::fromUtf8(token)}};
}

// Logs in directly at the provider, past the views. The result is null if the login was refused.
TavrinAuthenticationInfoPtr logIn(const QString& user, const QString& password)
{
    TavrinAuthenticationInfoPtr authInfo;
    // The synchronous call waits for its answer, so it is kept off the thread that runs the event
    // loop. The lambda writes to a local by reference, which requires it to be finished when
    // offGuiThread returns.
    TestApplication::offGuiThread([&] {
        UploaderAuthenticationProvider::authenticationProvider().authenticateUserSynchronous(
            user, password, [&](const TavrinAuthenticationInfoPtr& answer, const std::optional<TavrinError>&) { authInfo = answer; });
    });
    return authInfo;
}

// The live child by what the user sees.
QString shownView(const TavrinProfileViewController& container)
{
    QWidget* child = container.liveChild();
    if (qobject_cast<DestinationSelectionViewController*>(child))
        return QStringLiteral("server list");
    if (qobject_cast<ProfileViewController*>(child))
        return QStringLiteral("account");
    if (qobject_cast<LoginViewController*>(child))
        return QStringLiteral("password login");
    if (qobject_cast<LaunchBrowserLoginViewController*>(child))
        return QStringLiteral("browser login");
    // The same controller serves both the offline and the unconfigured message, so its title is
    // returned to tell them apart.
    if (auto* noServers = qobject_cast<NoServersController*>(child))
        return noServers->findChild<QLabel*>(QStringLiteral("titleField"))->text();
    // Empty as long as no child is in place, which the tests use to wait for the first view.
    return {};
}

QMessageBox* visibleAlert()
{
    // Looks through the top-level windows, because a message box is a window of its own and not
    // part of childArea.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// GoogleTest finds this overload by argument lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const DecisionCase& decision, std::ostream* out)
{
    *out << decision.name;
}

class DecisionTest : public ::testing::TestWithParam<DecisionCase>
{
protected:
    void SetUp() override
    {
        TestApplication::ensure();
        // A failed assertion in SetUp keeps the test body from running against a server that is
        // not there.
        ASSERT_TRUE(m_fixture.server().isRunning());
    }

    // GoogleTest builds a new test object for each case, so each row starts with its own fixture.
    ShareFixture m_fixture;
};

// The first three rows cover the host's list, the next two a stored login with the service
// unusable, which shows that it is not needed. The remaining rows get as far as the service and
// the kind of login.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecisionTest,
    ::testing::Values(
        DecisionCase{"host_list_without_default_server", false, Host::List, Login::LoggedIn, true, "password", false,
                     "server list"},
        DecisionCase{"host_list_logged_out", true, Host::List, Login::None, true, "password", false, "server list"},
        DecisionCase{"host_list_logged_in", true, Host::List, Login::LoggedIn, true, "password", false, "account"},
        DecisionCase{"logged_in_service_unasked", true, Host::None, Login::LoggedIn, false, "password", false, "account"},
        DecisionCase{"stored_login_being_checked", true, Host::None, Login::Checking, false, "password", false, "account"},
        DecisionCase{"service_unusable", true, Host::None, Login::None, false, "browser", false,
                     "Unable to connect to server."},
        DecisionCase{"password_server", true, Host::None, Login::None, true, "password", false, "password login"},
        DecisionCase{"browser_server", true, Host::None, Login::None, true, "browser", false, "browser login"},
        DecisionCase{"password_server_before_host_sign_in", true, Host::SignIn, Login::None, true, "password", true,
                     "password login"},
        DecisionCase{"host_list_without_sign_in", true, Host::List, Login::None, true, "browser", true, "browser login"},
        DecisionCase{"host_sign_in_seeded_token", true, Host::SignIn, Login::None, true, "browser", true, "account"},
        DecisionCase{"host_sign_in_unknown_token", true, Host::SignInUnknownToken, Login::None, true, "browser", true,
                     "browser login"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

TEST_P(DecisionTest, ShowsTheViewThatFitsServerHostAndLogin)
{
    const DecisionCase& c = GetParam();
    // The kind of login has to be set on the server before the container exists, since the
    // container starts deciding as soon as the event loop runs.
    ASSERT_TRUE(m_fixture.server().control(QByteArray(R"({"loginType":")") + c.loginType + "\"}"));
    TavrinShareProfile profile;
    if (c.login == Login::LoggedIn)
        profile.setAuthInfo(logIn(QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7")));
    if (c.login == Login::Checking) {
        profile.setAuthInfo(logIn(QStringLiteral("Ada"), QStringLiteral("Correct-Horse-7")));
        // Set after the login is stored, so the profile has login details while its status says
        // that they are still being checked.
        profile.setAuthenticationStatus(TavrinShareProfile::Authenticating);
    }
    if (!c.defaultServer) {
        QVariantMap configuration = *PropertyList::readDictionary(FilePaths::uploaderPlistPath());
        // An empty defaultServer counts as none in takeDefaultServer. The rest of the
        // configuration is written back unchanged.
        configuration.insert(QStringLiteral("defaultServer"), QString());
        PropertyList::write(FilePaths::uploaderPlistPath(), configuration);
    }
    // With this version the service is expected to be reported as unusable, which leads to the
    // offline title for a user without a login.
    if (!c.connected)
        ShareFixture::setFlexibleAPIVersion(QStringLiteral("9"));
    const char* token = c.host == Host::SignIn ? "ada-host-token" : "no-such-token";
    // The host is built for each row but installed only where the row has one. List gets an empty
    // user and cannot refresh, so it is never asked to sign in.
    HostList host(c.host == Host::SignIn || c.host == Host::SignInUnknownToken,
                  c.host == Host::List ? QVariantMap() : hostUser(token));
    if (c.host != Host::None)
        profile.setDestinationProvider(&host);

    // Declared after the profile and the host, and so destroyed before them; it holds plain
    // pointers to both.
    TavrinProfileViewController container(&profile);
    container.show();
    if (c.afterServerChosen) {
        // The first posted decision has to be finished here. Otherwise it could run after
        // setInitialView and bring the server list back.
        ASSERT_TRUE(TestApplication::waitFor([&] { return !shownView(container).isEmpty(); }));
        container.setInitialView();
    }
    // Waits for the expected view instead of checking once, since service and sign-in answer
    // through the event loop. On failure the message names the view that is there.
    EXPECT_TRUE(TestApplication::waitFor([&] { return shownView(container) == QString::fromUtf8(c.shown); }))
        << qPrintable(shownView(container));
    // Exactly one child must remain, which shows that earlier views were detached and not just
    // covered.
    EXPECT_EQ(container.findChild<QWidget*>(QStringLiteral("childArea"))->findChildren<QWidget*>(
                  Qt::FindDirectChildrenOnly).size(), 1);
    // The account is reached through the host's token only in this row, so the names must be the
    // host's and the user name its e-mail address.
    if (c.host == Host::SignIn && QString::fromUtf8(c.shown) == QStringLiteral("account")) {
        ASSERT_TRUE(profile.authInfo());
        EXPECT_EQ(profile.authInfo()->fullName(), QStringLiteral("Ada at the Host"));
        EXPECT_EQ(profile.authInfo()->userName(), QStringLiteral("ada@host.example"));
        EXPECT_TRUE(profile.usedCredentialPassthrough());
        EXPECT_FALSE(container.liveChild()->findChild<QAbstractButton*>(QStringLiteral("loginLogoutButton"))->isVisible())
            << "the host's user cannot log out here";
    }
}

// Both answers to a single question are exercised: the time-out brings the offline view, then the
// real answer replaces it with the login.
TEST(ContainerDecision, AnOfflineViewIsReplacedWhenTheSameQuestionIsAnsweredConnectedLate)
{
    TestApplication::ensure();
    ShareFixture fixture;
    TavrinShareProfile profile;
    // The service holds its answer until the time-out has answered first.
    fixture.service().suspend();
    TavrinProfileViewController container(&profile);
    container.show();
    auto* spinner = container.findChild<QWidget*>(QStringLiteral("loadingSpinner"));
    // The visible spinner shows that the question was asked. The result is kept and asserted only
    // after resume, because an early return would leave the service suspended.
    const bool asked = TestApplication::waitFor([&] { return spinner->isVisible(); });
    // Triggers the time-out by hand, so the test does not have to sit through the real waiting
    // time.
    UploaderStatusProvider::sharedStatusProvider().uploaderStatusTimeout();
    // Read before the service resumes, or the late answer might already have replaced the offline
    // view.
    const QString afterTimeOut = shownView(container);
    fixture.service().resume();
    ASSERT_TRUE(asked);
    EXPECT_EQ(afterTimeOut, QStringLiteral("Unable to connect to server."));
    EXPECT_TRUE(TestApplication::waitFor([&] { return shownView(container) == QStringLiteral("password login"); }));
    // The offline view must be gone from childArea, not just hidden behind the login.
    EXPECT_EQ(container.findChild<QWidget*>(QStringLiteral("childArea"))->findChildren<QWidget*>(
                  Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(LateAnswers, APasswordLoginAnsweredAfterItsViewWasSwappedOutTouchesNothing)
{
    TestApplication::ensure();
    ShareFixture fixture;
    TavrinShareProfile profile;
    TavrinProfileViewController container(&profile);
    container.show();
    ASSERT_TRUE(TestApplication::waitFor([&] { return shownView(container) == QStringLiteral("password login"); }));
    auto* login = qobject_cast<LoginViewController*>(container.liveChild());
    login->findChild<QLineEdit*>(QStringLiteral("userNameField"))->setText(QStringLiteral("Ada"));
    login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("Correct-Horse-7"));
    login->findChild<QAbstractButton*>(QStringLiteral("loginButton"))->click();
    // Swaps the login view out directly after the click, without returning to the event loop, so
    // the login is still unanswered when its view goes.
    container.showNoServersView();
    // Once a later login is answered, the service has had its time for the first.
    ASSERT_TRUE(logIn(QStringLiteral("Bo"), QStringLiteral("Both-Kinds-5")));
    // The condition is never true, so this runs the event loop for the full limit of 500 and gives
    // a late answer every chance to arrive. The result is ignored on purpose.
    TestApplication::waitFor([] { return false; }, 500);
    // The late login must neither change the view, nor reach the profile, nor open an alert.
    EXPECT_EQ(shownView(container), QStringLiteral("Quimbly needs to be configured for Halvorn Tavrin."));
    EXPECT_FALSE(profile.authInfo());
    EXPECT_EQ(visibleAlert(), nullptr);
}

TEST(LateAnswers, AHostSignInAnsweredAfterTheContainerIsGoneTouchesNothing)
{
    TestApplication::ensure();
    ShareFixture fixture;
    ASSERT_TRUE(fixture.server().control(R"({"loginType":"browser"})"));
    TavrinShareProfile profile;
    // The last argument holds the sign-in back, so the handler outlives the container that passed
    // it.
    HostList host(true, hostUser("ada-host-token"), true);
    profile.setDestinationProvider(&host);
    {
        TavrinProfileViewController container(&profile);
        container.show();
        // The first decision stops at the server list because nobody is logged in. Only
        // setInitialView moves on to the login and so to the host's sign-in.
        ASSERT_TRUE(TestApplication::waitFor([&] { return shownView(container) == QStringLiteral("server list"); }));
        container.setInitialView();
        // The container is destroyed at the end of this block, so the handler must have been
        // handed over before that.
        ASSERT_TRUE(TestApplication::waitFor([&] { return bool(host.held); })) << "the container asked the host";
    }
    // The handler still runs, but its QPointer is null by now and the posted step ends without
    // using the user.
    host.held(hostUser("ada-host-token"));
    TestApplication::waitFor([] { return false; }, 500);
    // The profile is still alive and would show any trace of the sign-in; both login and
    // passthrough flag must be as before.
    EXPECT_FALSE(profile.authInfo());
    EXPECT_FALSE(profile.usedCredentialPassthrough());
}
