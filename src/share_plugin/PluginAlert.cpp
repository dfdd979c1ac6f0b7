/*
 * Builds message boxes that block input to the application's other windows but return to the
 * caller at once. showError is a showMessage with the error's two texts and a single OK button.
 */
#include "PluginAlert.h"

#include "PluginBundle.h"

#include <QLabel>

namespace VorleskTavrin {

QMessageBox* PluginAlert::showError(const TavrinError& error, QWidget* parent)
{
    return showMessage(error.localizedDescription(), error.localizedRecoverySuggestion(),
                       {PluginBundle::localized("OK")}, parent);
}

QMessageBox* PluginAlert::showMessage(const QString& message, const QString& informativeText,
                                      const QStringList& buttons, QWidget* parent)
{
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("pluginAlert"));
    // The box deletes itself when closed, so a caller must not keep the returned pointer beyond
    // that.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    alert->setInformativeText(informativeText);
    // setTextFormat above covers only the main text. The label for the informative text is looked
    // up by its Qt object name, after setInformativeText has created it.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Roles go by text: of OK and Cancel, OK accepts and Cancel rejects.
    for (const QString& button : buttons)
        alert->addButton(button, button == buttons.first() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    alert->show();
    return alert;
}

} // namespace VorleskTavrin
