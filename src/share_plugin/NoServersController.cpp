/*
 * Shows one of two fixed messages with an optional OK button. The container picks the message and
 * the button's visibility through setMessageTypeAndProduct; until then the labels keep what the
 * form gives them. OK leads to cancel, which posts a notification instead of closing the view.
 */
#include "NoServersController.h"

#include "ui_NoServersView.h"

#include "PluginBundle.h"
#include "PluginNotifier.h"
#include "TavrinShareProfile.h"

namespace VorleskTavrin {

NoServersController::NoServersController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::NoServersView>())
{
    m_ui->setupUi(this);
    m_ui->okButton->setText(PluginBundle::localized("OK"));
    connect(m_ui->okButton, &QPushButton::clicked, this, &NoServersController::cancel);
}

NoServersController::~NoServersController() = default;

void NoServersController::setMessageTypeAndProduct(int messageType, int product)
{
    // Any value other than ServerOffline gets the configuration message, not just
    // NoServerConfigured.
    if (messageType == ServerOffline) {
        m_ui->titleField->setText(PluginBundle::localized("Unable to connect to server."));
        m_ui->subjectField->setText(PluginBundle::localized("Please contact your administrator or try again later."));
    } else {
        m_ui->titleField->setText(PluginBundle::localized("Quimbly needs to be configured for Halvorn Tavrin."));
        m_ui->subjectField->setText(PluginBundle::localized("Please try logging into Quimbly."));
    }
    // The button is hidden for the Vorlesk product only.
    m_ui->okButton->setVisible(product != TavrinShareProfile::Vorlesk);
}

void NoServersController::cancel()
{
    // The same notification name as the login view's cancel, so one observer can serve both.
    PluginNotifier::defaultCenter().post(QStringLiteral("cancelButtonPressed"));
}

} // namespace VorleskTavrin
