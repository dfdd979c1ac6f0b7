/*
 * Declares a form that has no login logic of its own and hands out its widgets for others to read
 * and fill.
 */
#pragma once

#include "ViewController.h"

class QCheckBox;
class QLineEdit;

// The guest tab: a name, an optional e-mail address and remember-me.
class GuestLoginInfoViewController : public ViewController
{
    Q_OBJECT

public:
    explicit GuestLoginInfoViewController(QWidget* parent = nullptr);

    QLineEdit* guestNameTextField() const { return m_guestNameTextField; }
    QLineEdit* guestOfTextField() const { return m_guestOfTextField; }
    QCheckBox* rememberMeCheckbox() const { return m_rememberMeCheckbox; }

private:
    // Created in the constructor as children of the view, which deletes them.
    QLineEdit* m_guestNameTextField;
    QLineEdit* m_guestOfTextField;
    QCheckBox* m_rememberMeCheckbox;
};
