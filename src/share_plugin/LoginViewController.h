/*
 * Offers a login form whose result goes to a LoginViewResponderProtocol. loginAsPresenter starts
 * an attempt and returns before its answer is handled; presenterAuthInfoCallbackOnMainThread later
 * ends the logging-in state and tells the delegate or shows an alert. The two properties publish
 * that state and the server's address through their change signals.
 */
#pragma once

#include "TavrinAuthenticationInfo.h"
#include "TavrinError.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class Login;
}

class QLineEdit;

namespace VorleskTavrin {

class LengthAndCharacterFormatter;
class LoginViewResponderProtocol;

// Logs in with a user name and password, for servers without a web login.
class LoginViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY isLoggingInChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)

public:
    explicit LoginViewController(LoginViewResponderProtocol* delegate, QWidget* parent = nullptr);
    // Defined in the .cpp file, where Ui::Login is complete, because the unique_ptr cannot delete
    // a type that is only forward declared.
    ~LoginViewController() override;

    bool isLoggingIn() const { return m_isLoggingIn; }
    // Empty until the status provider has answered with an address.
    QString serverUrl() const { return m_serverUrl; }
    bool shouldRememberUser() const;
    QLineEdit* initialFirstResponder() const;
    // Before the view is shown, the container says whether it may be cancelled.
    void setShowCancelButton(bool show);

public slots:
    void loginAsPresenter();
    void forgotPassword();
    void cancel();

signals:
    void isLoggingInChanged(bool isLoggingIn);
    void serverUrlChanged(const QString& serverUrl);

private:
    void presenterAuthInfoCallbackOnMainThread(const TavrinAuthenticationInfoPtr& authInfo,
                                               const std::optional<TavrinError>& error);
    void openForgotPasswordPage(const QUrl& server);
    void requestServerUrl();
    void setLoggingIn(bool loggingIn);

    std::unique_ptr<Ui::Login> m_ui;
    // Not owned, and may be null: a successful login is then reported to nobody. Otherwise it must
    // live as long as answers can arrive.
    LoginViewResponderProtocol* m_delegate;
    LengthAndCharacterFormatter* m_userNameFormatter;
    LengthAndCharacterFormatter* m_passwordFormatter;
    bool m_isLoggingIn = false;
    QString m_serverUrl;
};

} // namespace VorleskTavrin
