/*
 * Builds the guest form: two text fields and a checkbox, laid out with labels from the
 * application's string table. It only shows the widgets; whoever owns the view reads and fills
 * them through its accessors.
 */
#include "GuestLoginInfoViewController.h"

#include "LocalizedString.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {
QString text(const char* english, const char* note)
{
    return LocalizedString::fromTable(LocalizedString::tavrinTable, english, note);
}
} // namespace

GuestLoginInfoViewController::GuestLoginInfoViewController(QWidget* parent)
    : ViewController(parent), m_guestNameTextField(new QLineEdit(this)), m_guestOfTextField(new QLineEdit(this)),
      m_rememberMeCheckbox(new QCheckBox(text("Remember me", "remember me checkbox"), this))
{
    setObjectName(QStringLiteral("guestLoginInfo"));
    // Object and accessible names are fixed English identifiers; only the visible labels pass
    // through text().
    m_guestNameTextField->setObjectName(QStringLiteral("guestNameTextField"));
    m_guestNameTextField->setAccessibleName(QStringLiteral("Name"));
    m_guestOfTextField->setObjectName(QStringLiteral("guestOfTextField"));
    m_guestOfTextField->setAccessibleName(QStringLiteral("Email"));
    m_rememberMeCheckbox->setObjectName(QStringLiteral("rememberMeCheckbox"));
    auto* form = new QFormLayout(this);
    form->addRow(text("Name:", "guest name label"), m_guestNameTextField);
    form->addRow(text("Email (optional):", "guest email label"), m_guestOfTextField);
    // The empty label puts the checkbox in line with the fields above it.
    form->addRow(QString(), m_rememberMeCheckbox);
}
