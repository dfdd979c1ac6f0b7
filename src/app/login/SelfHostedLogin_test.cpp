/*
 * Drives the login form as a user would, filling its fields and clicking its buttons in a sheet
 * opened against test servers. The fixture opens a sheet before each test and offers helpers that
 * choose a tab, fill it and press sign in. Guest logins and entry alerts are checked right after
 * the click, while presenter logins end later, so those tests process events until the sheet
 * closes or an alert is recorded. Outcomes are read from shared objects such as LoginManager,
 * which outlive a single test.
 */
#include "SelfHostedLoginViewController.h"

#include "GuestLoginInfoViewController.h"
#include "LoginManager.h"
#include "LoginTestServers.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "Preferences.h"
#include "PresenterLoginInfoViewController.h"
#include "PulseServer.h"
#include "RecordingSettings.h"
#include "SelfHostedLoginTabViewController.h"
#include "SheetDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {
// Audio choices are stored under this address although the tests type the name "demo", so finding
// them takes the address of the logged-in account.
const QString demoEmail = QStringLiteral("demo@example.invalid");

class SelfHostedLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_servers.isRunning());
        // The login manager is shared by the whole process; a presenter left by an earlier test
        // would let a later login check pass without a login.
        LoginManager::shared().setLoggedInPresenter(nullptr);
        m_content = m_driver.openLoginSheet();
        ASSERT_NE(m_content, nullptr);
        m_form = qobject_cast<SelfHostedLoginViewController*>(m_content->loginView());
        ASSERT_NE(m_form, nullptr) << "a server without browser login gets the form";
    }

    PresenterLoginInfoViewController* presenterTab() const
    {
        return m_form->tabViewController()->findChild<PresenterLoginInfoViewController*>();
    }
    GuestLoginInfoViewController* guestTab() const
    {
        return m_form->tabViewController()->findChild<GuestLoginInfoViewController*>();
    }
    // Tab 0 is the presenter's and tab 1 the guest's.
    void choose(int tab) const { m_form->tabViewController()->tabView()->setCurrentIndex(tab); }

    void signInAsPresenter(const QString& name, const QString& password)
    {
        choose(0);
        presenterTab()->usernameTextField()->setText(name);
        presenterTab()->passwordTextField()->setText(password);
        // The click returns while the login still runs on its worker thread, so the caller must
        // process events before it looks for the outcome.
        m_form->signInButton()->click();
    }

    void signInAsGuest(const QString& name, const QString& email, bool rememberMe = false)
    {
        choose(1);
        guestTab()->guestNameTextField()->setText(name);
        guestTab()->guestOfTextField()->setText(email);
        guestTab()->rememberMeCheckbox()->setChecked(rememberMe);
        m_form->signInButton()->click();
    }

    // Members are destroyed in reverse order, so the driver goes while the servers are still up.
    // The two pointers at the end own nothing and are set anew by each SetUp.
    LoginTestServers m_servers;
    SheetDriver m_driver;
    LoginViewController* m_content = nullptr;
    SelfHostedLoginViewController* m_form = nullptr;
};
} // namespace

TEST_F(SelfHostedLoginTest, APresenterLogsInWithTheTrimmedNameAndGetsTheirAudioChoices)
{
    QVXCapture::testing::PulseServer pulse((processScratch().path() + QStringLiteral("/pulse")).toStdString());
    ASSERT_TRUE(pulse.isRunning());
    Preferences& preferences = Preferences::sharedPreferences();
    // With system audio reported as available on any computer, the false expected below can come
    // from the presenter's preference and not from missing support.
    preferences.setSystemAudioAvailableCheck([] { return true; });
    preferences.setPreferredAudioInputDevice(QStringLiteral("virtual_mic"), demoEmail);
    preferences.setSystemAudioEnabled(false, demoEmail);
    // The recording settings start with the opposite of both preferences, so the checks at the end
    // fail if the login copies nothing.
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QStringLiteral("other"));
    ModelHelper::sharedHelper().recordingSettings()->setIsSystemAudioEnabled(true);
    int announced = 0;
    // The form is the context object: the connection ends with it, and the lambda runs in its
    // thread, so a plain int will do. The comparison adds 1 for the login notification and 0 for
    // others.
    QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, m_form,
                     [&](const QString& name) { announced += name == loginNotification; });

    signInAsPresenter(QStringLiteral(" \tdemo\t "), QStringLiteral("demo"));
    EXPECT_FALSE(m_form->cancelButton()->isEnabled()) << "while the login runs";
    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 20000));
    ASSERT_NE(LoginManager::shared().loggedInPresenter(), nullptr);
    EXPECT_EQ(LoginManager::shared().loggedInPresenter()->userName(), QStringLiteral("demo"));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(ModelHelper::sharedHelper().recordingSettings()->audioDeviceID(), QStringLiteral("virtual_mic"));
    EXPECT_FALSE(ModelHelper::sharedHelper().recordingSettings()->isSystemAudioEnabled());
    EXPECT_TRUE(m_driver.alerts().isEmpty());
}

TEST_F(SelfHostedLoginTest, AMicrophoneThatIsNotConnectedIsNotChosen)
{
    Preferences::sharedPreferences().setPreferredAudioInputDevice(QStringLiteral("unplugged_mic"), demoEmail);
    // The preference names another device, so "kept" survives only if the login leaves the setting
    // alone.
    ModelHelper::sharedHelper().recordingSettings()->setAudioDeviceID(QStringLiteral("kept"));
    signInAsPresenter(QStringLiteral("demo"), QStringLiteral("demo"));
    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 20000));
    EXPECT_EQ(ModelHelper::sharedHelper().recordingSettings()->audioDeviceID(), QStringLiteral("kept"));
}

TEST_F(SelfHostedLoginTest, EmptyFieldsAndBadEmailsGetTheirAlertAndTheFormStays)
{
    const QString entry = QStringLiteral("Invalid entry | ");
    // The secret is the password on tab 0 and the email address on tab 1.
    struct Case {
        int tab;
        QString name, secret, expected;
    };
    // The four bad addresses lack, in turn, a dot in the domain, a last part longer than one
    // letter, an end right after the address, and the @ sign. A guest with both fields empty gets
    // the entry alert, not the email one.
    const Case cases[] = {
        {0, "", "demo", entry + "Please enter a valid username/password"},
        {0, "demo", "", entry + "Please enter a valid username/password"},
        {1, "", "", entry + "Please enter a valid name/email"},
        {1, "Visitor", "visitor@example", "Invalid email | Please enter a valid email address"},
        {1, "Visitor", "visitor@example.c", "Invalid email | Please enter a valid email address"},
        {1, "Visitor", "visitor@example.com and more", "Invalid email | Please enter a valid email address"},
        {1, "Visitor", "visitor at example.com", "Invalid email | Please enter a valid email address"},
    };
    for (const Case& c : cases) {
        // Alerts pile up over the loop, so each case compares with the count before it: the first
        // goes from 0 to 1, the seventh from 6 to 7.
        const qsizetype before = m_driver.alerts().size();
        if (c.tab == 0)
            signInAsPresenter(c.name, c.secret);
        else
            signInAsGuest(c.name, c.secret);
        // No events are processed in between, so the alert has to come within the click itself.
        // The assertion also guards last(), which needs a list that is not empty.
        ASSERT_EQ(m_driver.alerts().size(), before + 1) << c.name.toStdString() << "/" << c.secret.toStdString();
        EXPECT_EQ(m_driver.alerts().last(), c.expected);
        EXPECT_TRUE(m_form->signInButton()->isEnabled());
        EXPECT_TRUE(m_driver.sheetIsOpen());
    }
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
}

TEST_F(SelfHostedLoginTest, GuestsWithOrWithoutAnEmailLogInAtOnce)
{
    for (const QString& email : {QString(), QStringLiteral("v.i+sitor@mail.example.org")}) {
        LoginManager::shared().setLoggedInPresenter(nullptr);
        // The first guest uses the sheet opened by the fixture. That login closes it, so the
        // second guest needs a new sheet, and SetUp also points m_form at the new form.
        if (!m_driver.sheetIsOpen())
            SetUp();
        signInAsGuest(QStringLiteral("Visitor"), email);
        ASSERT_NE(LoginManager::shared().loggedInPresenter(), nullptr) << email.toStdString();
        EXPECT_TRUE(LoginManager::shared().loggedInPresenter()->isGuest());
        EXPECT_EQ(LoginManager::shared().loggedInPresenter()->emailAddress(), email);
        ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }));
    }
    EXPECT_TRUE(m_driver.alerts().isEmpty());
}

TEST_F(SelfHostedLoginTest, AWrongPasswordShowsTheErrorAndTheFormCanBeClosedAgain)
{
    signInAsPresenter(QStringLiteral("demo"), QStringLiteral("wrong"));
    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.alerts().isEmpty(); }, 20000));
    // Alerts are recorded as the message, " | " and the informative text, so a leading " |" would
    // mean an empty message.
    EXPECT_FALSE(m_driver.alerts().first().startsWith(QStringLiteral(" |"))) << "the error's own text";
    EXPECT_EQ(LoginManager::shared().loggedInPresenter(), nullptr);
    // Waiting here keeps the test independent of whether the buttons are enabled before or after
    // the alert is recorded.
    ASSERT_TRUE(processEventsUntil([&] { return m_form->cancelButton()->isEnabled(); }));
    m_form->cancelButton()->click();
    EXPECT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }));
}

TEST_F(SelfHostedLoginTest, WhileALoginRunsNothingClosesTheSheet)
{
    // The stalled answer keeps the login running for three seconds, long enough for all three
    // attempts to close the sheet.
    ASSERT_TRUE(m_servers.server().control(
        R"({"faults":[{"kind":"stall","method":"Tavrin.Auth.Authenticate","seconds":3}]})"));
    signInAsPresenter(QStringLiteral("demo"), QStringLiteral("demo"));
    m_form->cancelButton()->click();
    m_driver.sheet()->reject();  // Escape
    m_driver.sheet()->close();   // the window's close button
    // Lets any close that was only queued take effect before the sheet is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_driver.sheetIsOpen());
    // The sheet now closes by itself with a presenter logged in, which shows that the attempts did
    // not cancel the login either.
    ASSERT_TRUE(processEventsUntil([&] { return !m_driver.sheetIsOpen(); }, 20000));
    EXPECT_NE(LoginManager::shared().loggedInPresenter(), nullptr);
}
