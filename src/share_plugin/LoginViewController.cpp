/*
 * Runs the password login form: it reads the fields, asks the authentication provider, and passes
 * a success to the delegate or shows an error alert. Answers from the providers go through
 * MainThread::post with a QPointer, so they touch the widgets only on the GUI thread and only
 * while the view still exists. The logging-in flag is set before the request and cleared when the
 * answer is handled, and its signal disables the login button in between. The server address is
 * fetched separately, once for the label and again for each forgotten password request.
 */
#include "LoginViewController.h"

#include "ui_Login.h"

#include "LengthAndCharacterFormatter.h"
#include "LoginViewResponderProtocol.h"
#include "MainThread.h"
#include "PluginAlert.h"
#include "PluginBundle.h"
#include "PluginNotifier.h"
#include "UploaderAuthenticationProvider.h"
#include "UploaderStatusProvider.h"

#include <QDesktopServices>
#include <QPointer>

namespace VorleskTavrin {

namespace {
// Compared by number with the code of a login error, so it must match the code the provider gives
// for missing input; otherwise the form is not tidied after the alert.
constexpr qint64 missingUsernameOrPasswordCode = 2;
}

// The delegate is only stored here and stays the caller's. Both formatters get this view as
// parent, so Qt deletes them with it.
LoginViewController::LoginViewController(LoginViewResponderProtocol* delegate, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::Login>()), m_delegate(delegate),
      m_userNameFormatter(new LengthAndCharacterFormatter(this)),
      m_passwordFormatter(new LengthAndCharacterFormatter(this))
{
    m_ui->setupUi(this);
    m_userNameFormatter->setMaxLength(250);
    m_passwordFormatter->setMaxLength(500);
    m_ui->userNameField->setValidator(m_userNameFormatter);
    m_ui->passwordField->setValidator(m_passwordFormatter);
    // Hidden unless the container asks for it through setShowCancelButton.
    m_ui->cancelButton->setVisible(false);
    m_ui->forgotPasswordButton->setAction(this, &LoginViewController::forgotPassword);
    connect(m_ui->loginButton, &QPushButton::clicked, this, &LoginViewController::loginAsPresenter);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &LoginViewController::cancel);
    // The signal's value feeds setDisabled directly: true while a login runs greys the button out
    // and stops a second click, false enables it again.
    connect(this, &LoginViewController::isLoggingInChanged, m_ui->loginButton, &QWidget::setDisabled);
    connect(this, &LoginViewController::serverUrlChanged, m_ui->serverLabel, &QLabel::setText);
    // Giving focus to the view as a whole puts the cursor in the user name field.
    setFocusProxy(m_ui->userNameField);
    requestServerUrl();
}

LoginViewController::~LoginViewController() = default;

void LoginViewController::setShowCancelButton(bool show)
{
    m_ui->cancelButton->setVisible(show);
}

bool LoginViewController::shouldRememberUser() const
{
    return m_ui->rememberMeCheckBox->isChecked();
}

QLineEdit* LoginViewController::initialFirstResponder() const
{
    return m_ui->userNameField;
}

void LoginViewController::requestServerUrl()
{
    // The answer may come after the view is deleted. The QPointer then reads as null, where a
    // captured this would dangle.
    QPointer<LoginViewController> guarded(this);
    UploaderStatusProvider::sharedStatusProvider().serverURLWithCompletion([guarded](const QUrl& server) {
        MainThread::post([guarded, server] {
            // The pointer is tested inside the posted work, on the thread that owns the widget, so
            // the view cannot vanish between the test and the use. An empty address leaves the
            // label and property as they were.
            if (!guarded || server.isEmpty())
                return;
            // Only scheme and host are kept: a port or a path such as /tavrin does not appear in
            // the label.
            guarded->m_serverUrl = QStringLiteral("%1://%2").arg(server.scheme(), server.host());
            emit guarded->serverUrlChanged(guarded->m_serverUrl);
        });
    });
}

void LoginViewController::setLoggingIn(bool loggingIn)
{
    // Stored before the signal, so a slot that reads isLoggingIn() sees the new value.
    m_isLoggingIn = loggingIn;
    emit isLoggingInChanged(loggingIn);
}

void LoginViewController::loginAsPresenter()
{
    // Must precede the request, since the answer's handler sets the flag back to false.
    setLoggingIn(true);
    QPointer<LoginViewController> guarded(this);
    // Missing input is answered at once, on this thread: the answer is still
    // handled after this call, as every other answer is.
    UploaderAuthenticationProvider::authenticationProvider().authenticateUser(
        m_ui->userNameField->text(), m_ui->passwordField->text(),
        [guarded](const TavrinAuthenticationInfoPtr& authInfo, const std::optional<TavrinError>& error) {
            // Always queued, even if the provider answers on the GUI thread, so the handler cannot
            // run inside authenticateUser. The answer is captured by value because the references
            // end with the callback.
            MainThread::post([guarded, authInfo, error] {
                if (guarded)
                    guarded->presenterAuthInfoCallbackOnMainThread(authInfo, error);
            });
        });
}

void LoginViewController::presenterAuthInfoCallbackOnMainThread(const TavrinAuthenticationInfoPtr& authInfo,
                                                                const std::optional<TavrinError>& error)
{
    // The container has taken the view away: the answer is no longer wanted.
    if (!parentWidget())
        return;
    // Comes before the delegate or the alert, so both find the form usable again.
    setLoggingIn(false);
    if (!error) {
        // A missing error means success and should bring login information. Where assertions are
        // compiled out, the test below still keeps a null from reaching the delegate.
        Q_ASSERT(authInfo);
        if (authInfo && m_delegate)
            m_delegate->userDidLoginWithAuthInfo(authInfo, shouldRememberUser());
        return;
    }
    // Returns without waiting for the user, so the field changes below happen while the alert is
    // open.
    PluginAlert::showError(*error, this);
    if (error->code() != missingUsernameOrPasswordCode)
        return;
    // Reached only for missing input. With no user name, a typed password is dropped and focus
    // moves to the name field; a wrong password or a locked account returns above and leaves both
    // fields alone.
    m_ui->passwordField->clear();
    if (m_ui->userNameField->text().isEmpty())
        m_ui->userNameField->setFocus();
}

void LoginViewController::forgotPassword()
{
    // Asks for the address afresh instead of using m_serverUrl, which lacks the path that the
    // page's address is built from.
    QPointer<LoginViewController> guarded(this);
    UploaderStatusProvider::sharedStatusProvider().serverURLWithCompletion([guarded](const QUrl& server) {
        MainThread::post([guarded, server] {
            if (guarded)
                guarded->openForgotPasswordPage(server);
        });
    });
}

void LoginViewController::openForgotPasswordPage(const QUrl& server)
{
    // Resolving replaces the last path segment: a base path of /tavrin gives
    // /tavrin/forgotpassword.aspx, while /tavrin/ with a trailing slash would give
    // /tavrin/tavrin/forgotpassword.aspx.
    if (server.isValid() && !server.isEmpty()) {
        // The server's web address ends in "/tavrin", so the page lies beside it in that folder.
        QDesktopServices::openUrl(server.resolved(QUrl(QStringLiteral("tavrin/forgotpassword.aspx"))));
        return;
    }
    PluginAlert::showMessage(PluginBundle::localized("Contact your Halvorn Tavrin administrator to get a new password."),
                             PluginBundle::localized("Halvorn Tavrin is offline and cannot process your request for a new password."),
                             {PluginBundle::localized("OK"), PluginBundle::localized("Cancel")}, this);
}

void LoginViewController::cancel()
{
    // Does not close the view itself; whoever observes this notification has to act on it.
    PluginNotifier::defaultCenter().post(QStringLiteral("cancelButtonPressed"));
}

} // namespace VorleskTavrin
