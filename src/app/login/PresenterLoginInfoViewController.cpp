/*
 * Builds the form for a presenter's user name, password and remember-me choice. It checks nothing
 * and starts no login: the self-hosted form reads the fields through the accessors when the user
 * signs in.
 */
#include "PresenterLoginInfoViewController.h"

#include "LocalizedString.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {
// Looks the English text up in the shared string table; the note goes along with it.
QString text(const char* english, const char* note)
{
    return LocalizedString::fromTable(LocalizedString::tavrinTable, english, note);
}
} // namespace

PresenterLoginInfoViewController::PresenterLoginInfoViewController(QWidget* parent)
    : ViewController(parent), m_usernameTextField(new QLineEdit(this)), m_passwordTextField(new QLineEdit(this)),
      m_rememberMeCheckbox(new QCheckBox(text("Remember me", "remember me checkbox"), this))
{
    setObjectName(QStringLiteral("presenterLoginInfo"));
    m_usernameTextField->setObjectName(QStringLiteral("usernameTextField"));
    m_usernameTextField->setAccessibleName(QStringLiteral("Username"));
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setAccessibleName(QStringLiteral("Password"));
    // Masks what is typed; text() still returns the real password to the login code.
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_rememberMeCheckbox->setObjectName(QStringLiteral("rememberMeCheckbox"));
    // Installed on this widget, the layout places the fields, which are already its children; the
    // empty label lines the checkbox up with them.
    auto* form = new QFormLayout(this);
    form->addRow(text("Username:", "username label"), m_usernameTextField);
    form->addRow(text("Password:", "password label"), m_passwordTextField);
    form->addRow(QString(), m_rememberMeCheckbox);
}
