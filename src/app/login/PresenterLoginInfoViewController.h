/*
 * Declares the presenter tab, whose input widgets are handed out for the login form to read.
 */
#pragma once

#include "ViewController.h"

class QCheckBox;
class QLineEdit;

// The presenter tab: user name, password and remember-me.
class PresenterLoginInfoViewController : public ViewController
{
    Q_OBJECT

public:
    explicit PresenterLoginInfoViewController(QWidget* parent = nullptr);

    // These widgets are children of this controller and die with it, so callers must not delete
    // them or keep the pointers longer.
    QLineEdit* usernameTextField() const { return m_usernameTextField; }
    QLineEdit* passwordTextField() const { return m_passwordTextField; }
    QCheckBox* rememberMeCheckbox() const { return m_rememberMeCheckbox; }

private:
    QLineEdit* m_usernameTextField;
    QLineEdit* m_passwordTextField;
    QCheckBox* m_rememberMeCheckbox;
};
