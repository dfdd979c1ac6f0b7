/*
 * Runs the login form for self-hosted servers. Embedding the tabs leads through prepare() to the
 * delegate call that records the current tab, and logIn() then branches on it. A presenter's login
 * goes to background work and comes back to the main thread in loginFinished(); a guest's is
 * finished on the spot. The buttons are disabled from the click until an alert or a failed login
 * enables them again, which keeps a second login from starting meanwhile.
 */
#include "SelfHostedLoginViewController.h"

#include "BackgroundWork.h"
#include "GuestLoginInfoViewController.h"
#include "HelpLauncher.h"
#include "KeychainAccess.h"
#include "LocalizedString.h"
#include "LoginManager.h"
#include "PresenterLoginInfoViewController.h"
#include "SelfHostedLoginTabViewController.h"
#include "ServerLoginProviderProtocol.h"
#include "SlowWork.h"
#include "StoryboardSegue.h"
#include "TavrinAlert.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <utility>

namespace {
QString text(const char* english, const char* note = nullptr)
{
    return LocalizedString::fromTable(LocalizedString::tavrinTable, english, note);
}

// Spaces and tabs only: a line break typed into the name is kept.
QString trimmedSpacesAndTabs(const QString& name)
{
    // Matches a run at either end, and remove() takes out both: " Ann Lee " becomes "Ann Lee",
    // with the inner space kept.
    static const QRegularExpression ends(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    return QString(name).remove(ends);
}

// The whole text must match, not just a part of it. The ending after the last dot needs at least
// two letters, so ".org" passes and ".c" does not.
bool isValidEmail(const QString& email)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}")));
    return pattern.match(email).hasMatch();
}
} // namespace

SelfHostedLoginViewController::SelfHostedLoginViewController(QWidget* parent)
    : BaseLoginViewController(parent), m_signInButton(new QPushButton(text("Sign In", "sign in button"), this)),
      m_cancelButton(new QPushButton(text("Cancel", "Cancel"), this)),
      m_helpButton(new QPushButton(QStringLiteral("?"), this))
{
    setObjectName(QStringLiteral("selfHostedLogin"));
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setDefault(true);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    m_helpButton->setAccessibleName(QStringLiteral("Help"));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    // prepare() is called in the course of this, which sets the tab controller that the rest of
    // the form depends on.
    performSegue(QStringLiteral("selfHostedLoginTabs"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_helpButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_signInButton);
    layout->addLayout(buttons);
    connect(m_signInButton, &QPushButton::clicked, this, &SelfHostedLoginViewController::logIn);
    connect(m_cancelButton, &QPushButton::clicked, this, &SelfHostedLoginViewController::cancel);
    connect(m_helpButton, &QPushButton::clicked, this, &SelfHostedLoginViewController::help);
}

// Called for each segue out of this form; a destination other than the tabs is ignored.
// setDelegate() reports the selected tab immediately, so the current tab is known before anything
// is clicked.
void SelfHostedLoginViewController::prepare(StoryboardSegue& segue, QObject*)
{
    auto* tabs = qobject_cast<SelfHostedLoginTabViewController*>(segue.destinationController());
    if (!tabs)
        return;
    m_tabViewController = tabs;
    tabs->setDelegate(this);
}

void SelfHostedLoginViewController::viewDidAppear()
{
    // Typing starts in the user name, not on the tabs.
    if (auto* tab = qobject_cast<PresenterLoginInfoViewController*>(m_currentTab.data()))
        tab->usernameTextField()->setFocus();
}

void SelfHostedLoginViewController::loginTabViewDidChangeTabs(ViewController* tabViewController)
{
    m_currentTab = tabViewController;
}

void SelfHostedLoginViewController::logIn()
{
    enableButtons(false);
    if (!m_tabViewController)
        return;
    if (m_tabViewController->currentTab() == SelfHostedLoginTab::Guest)
        loginAsGuest();
    else
        loginAsPresenter();
}

void SelfHostedLoginViewController::cancel()
{
    // The button's state doubles as the "login running" flag, so a cancel that arrives by another
    // way than the button is ignored too while a login is under way.
    if (m_cancelButton->isEnabled())
        dismiss();
}

void SelfHostedLoginViewController::help()
{
    HelpLauncher::showHelp();
}

void SelfHostedLoginViewController::loginAsPresenter()
{
    // The cast gives null when the current tab is gone or is not the presenter's; that is treated
    // like an empty field.
    auto* tab = qobject_cast<PresenterLoginInfoViewController*>(m_currentTab.data());
    if (!tab || tab->usernameTextField()->text().isEmpty() || tab->passwordTextField()->text().isEmpty()) {
        invalidEntryAlert();
        return;
    }
    // The name is trimmed, but the password goes as typed, since spaces may belong to it. The
    // fields are read here because widgets may be used only on the main thread.
    const QString userName = trimmedSpacesAndTabs(tab->usernameTextField()->text());
    const QString password = tab->passwordTextField()->text();
    const bool rememberMe = tab->rememberMeCheckbox()->isChecked();
    // The form may be closed before the server answers, so the work holds a guarded pointer and
    // not `this`.
    BackgroundWork::start([self = QPointer<SelfHostedLoginViewController>(this), userName, password, rememberMe] {
        login(self, userName, password, rememberMe);
    });
}

// Static, as it must work without the form: `self` is only passed along here and first looked at
// back on the main thread.
void SelfHostedLoginViewController::login(const QPointer<SelfHostedLoginViewController>& self, const QString& userName,
                                          const QString& password, bool rememberMe)
{
    const SlowWork span("self-hosted login");
    std::optional<TavrinError> error;
    const PresenterPtr presenter =
        LoginManager::shared().loginProvider().loginWithUsername(userName, password, rememberMe, &error);
    // Asked right after the login, before another save could replace the reason, and only if a
    // successful login was to be remembered. Otherwise the text is empty, which means there is
    // nothing to tell.
    const QString notRemembered = presenter && rememberMe ? KeychainAccess::lastSaveFailure() : QString();
    // Queued to the application object and not to the form, so the result arrives on the main
    // thread even if the form has gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, presenter, error, notRemembered] {
            // Recorded before the form is told and whether or not it still exists: a login that
            // succeeded counts even when its sheet was closed.
            if (presenter)
                LoginManager::shared().setLoggedInPresenter(presenter);
            if (self)
                self->loginFinished(presenter, error, notRemembered);
        },
        Qt::QueuedConnection);
}

// A presenter means success, even if the keyring kept nothing; that is merely mentioned. Without
// one the form stays open for another try, with an alert if the provider gave an error.
void SelfHostedLoginViewController::loginFinished(const PresenterPtr& presenter,
                                                  const std::optional<TavrinError>& error,
                                                  const QString& notRemembered)
{
    if (presenter) {
        if (!notRemembered.isEmpty())
            sayLoginNotRemembered(notRemembered);
        loginCompleted(true, QString());
        return;
    }
    // Comes before the alert, which blocks until it is closed.
    enableButtons(true);
    if (error)
        TavrinAlert::alertWithTavrinError(*error)->runModal(window());
}

void SelfHostedLoginViewController::sayLoginNotRemembered(const QString& reason)
{
    static bool said = false;
    // exchange() returns the old value: false the first time, so the alert is shown, and true from
    // then on. The notice thus appears once per run of the program, whatever the later reasons.
    if (std::exchange(said, true))
        return;
    auto alert = std::make_unique<TavrinAlert>();
    alert->setIcon(QMessageBox::Information);
    alert->setMessageText(text("Your login will not be remembered"));
    alert->setInformativeTextIfAny(text("The keyring did not keep it: %1.").arg(reason));
    alert->addButtonWithTitle(text("OK"));
    // Over the window the login was for, as this sheet closes now.
    QWidget* owner = window()->parentWidget() ? window()->parentWidget()->window() : window();
    TavrinAlert::beginSheet(std::move(alert), owner, qApp, [](int) {});
}

// Only the name is required. An empty email is accepted, but one that is filled in must look
// valid. No server answer is awaited, so the login completes in this same call.
void SelfHostedLoginViewController::loginAsGuest()
{
    auto* tab = qobject_cast<GuestLoginInfoViewController*>(m_currentTab.data());
    if (!tab || tab->guestNameTextField()->text().isEmpty()) {
        invalidEntryAlert();
        return;
    }
    const QString email = tab->guestOfTextField()->text();
    if (!email.isEmpty() && !isValidEmail(email)) {
        invalidEmailAlert();
        return;
    }
    LoginManager::shared().guestLogin(tab->guestNameTextField()->text(), email, tab->rememberMeCheckbox()->isChecked());
    loginCompleted(true, QString());
}

void SelfHostedLoginViewController::enableButtons(bool enable)
{
    m_signInButton->setEnabled(enable);
    m_cancelButton->setEnabled(enable);
}

void SelfHostedLoginViewController::invalidEntryAlert()
{
    QString informative;
    // Without a tab controller the alert shows only its title, as the hint depends on the tab.
    if (m_tabViewController)
        informative = m_tabViewController->currentTab() == SelfHostedLoginTab::Guest
                          ? text("Please enter a valid name/email", "please enter a valid name/email")
                          : text("Please enter a valid username/password", "please enter a valid username/password");
    showAlert(text("Invalid entry"), informative);
}

void SelfHostedLoginViewController::invalidEmailAlert()
{
    showAlert(text("Invalid email"), text("Please enter a valid email address"));
}

void SelfHostedLoginViewController::showAlert(const QString& messageText, const QString& informativeText)
{
    // Every refused entry ends here, after logIn() disabled the buttons; without this the form
    // could be neither corrected and sent again nor cancelled.
    enableButtons(true);
    // Not a child of this view: the view may go while the alert runs.
    TavrinAlert alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setMessageText(messageText);
    alert.setInformativeTextIfAny(informativeText);
    alert.addButtonWithTitle(text("OK"));
    alert.runModal();
}
