// The password login against the real uploader service and a development
// server without browser login.
#include "LoginViewController.h"

#include "LoginViewResponderProtocol.h"
#include "ShareFixture.h"
#include "TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace VorleskTavrin;

namespace {
// Stands in for the container and turns each reported login into one line of text, so that a case
// can compare the whole outcome at once.
class Container : public LoginViewResponderProtocol
{
public:
    QStringList logins;
    void userDidLoginWithAuthInfo(const TavrinAuthenticationInfoPtr& authInfo, bool rememberMe) override
    {
        // The bool is formatted as a number, so a ticked box ends the line with remember=1.
        logins.append(QStringLiteral("%1 (%2) remember=%3").arg(authInfo->fullName(), authInfo->userName()).arg(rememberMe));
    }
};

// Finds an open alert among the top-level widgets, since a message box is a window of its own even
// when it has a parent. Hidden boxes are skipped, so an alert closed by an earlier case does not
// count.
QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// One login attempt: what is typed, what should come back, and what the password field should hold
// afterwards.
struct PasswordCase {
    const char* name;
    const char* user;
    const char* password;
    const char* login;          // what the container hears; nullptr: nothing
    const char* alert;          // nullptr: none
    const char* passwordAfter;
};
} // namespace

// Runs each case through a fresh view by filling the fields and clicking the real button. Missing
// input should empty the password field, while a wrong password or a locked account should leave
// it as typed. After each outcome the view must be ready for another attempt.
TEST(PasswordLogin, LogsInOrSaysWhyNotAndKeepsTheView)
{
    TestApplication::ensure();
    ShareFixture fixture;
    ASSERT_TRUE(fixture.server().isRunning());
    const PasswordCase cases[] = {
        {"right", "Ada", "Correct-Horse-7", "Ada Lovelace (Ada) remember=1", nullptr, "Correct-Horse-7"},
        {"wrong", "Ada", "Wrong-Horse", nullptr, "Incorrect Username or Password", "Wrong-Horse"},
        {"no user name", "", "Correct-Horse-7", nullptr, "Username and Password Required.", ""},
        {"no password", "Ada", "", nullptr, "Username and Password Required.", ""},
        {"locked", "locked", "pw", nullptr,
         "Your account has been locked due to too many failed log in attempts.", "pw"},
    };
    for (const PasswordCase& c : cases) {
        // Declared before the window, so it is destroyed after it: the view, a child of the
        // window, never outlives its delegate.
        Container container;
        QWidget window;
        auto* view = new LoginViewController(&container, &window);
        window.show();
        // The window is already shown, so a false here comes from the button's own hidden state
        // and not from a hidden parent.
        EXPECT_FALSE(view->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->isVisible()) << c.name;
        // The address arrives through a queued call, so it is still empty right after construction
        // and needs the event loop to run.
        ASSERT_TRUE(TestApplication::waitFor([&] { return !view->serverUrl().isEmpty(); })) << c.name;
        EXPECT_EQ(view->serverUrl(), QStringLiteral("https://127.0.0.1")) << c.name;
        auto* password = view->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        view->findChild<QLineEdit*>(QStringLiteral("userNameField"))->setText(QString::fromUtf8(c.user));
        password->setText(QString::fromUtf8(c.password));
        view->findChild<QCheckBox*>(QStringLiteral("rememberMeCheckBox"))->setChecked(true);
        auto* login = view->findChild<QAbstractButton*>(QStringLiteral("loginButton"));
        login->click();
        // Either outcome ends the wait: a login heard by the container or an alert on screen. The
        // exact one is checked below.
        ASSERT_TRUE(TestApplication::waitFor([&] { return !container.logins.isEmpty() || visibleAlert(); })) << c.name;
        // Compares the whole list, so a login reported twice fails too, as does one reported
        // alongside an alert.
        EXPECT_EQ(container.logins, c.login ? QStringList{QString::fromUtf8(c.login)} : QStringList()) << c.name;
        QMessageBox* alert = visibleAlert();
        // No alert and no expected text both become a null string, so an unexpected alert and a
        // missing one fail alike.
        EXPECT_EQ(alert ? alert->text() : QString(), c.alert ? QString::fromUtf8(c.alert) : QString()) << c.name;
        if (alert)
            alert->close();
        // The handler shows the alert without blocking and clears the field in the same call, so
        // the field has its final value by the time the wait sees the alert.
        EXPECT_EQ(password->text(), QString::fromUtf8(c.passwordAfter)) << c.name;
        // The flag was cleared before the alert or the delegate call, so no further waiting is
        // needed.
        EXPECT_FALSE(view->isLoggingIn()) << c.name;
        EXPECT_TRUE(login->isEnabled()) << c.name;
        EXPECT_EQ(view->parentWidget(), &window) << "the view stays: " << c.name;
    }
}
