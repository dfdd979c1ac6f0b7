#pragma once

#include "ViewController.h"

#include <QPointer>

// The login sheet's content: the browser login when the server names a
// browser-login address, otherwise the self-hosted form.
class LoginViewController : public ViewController
{
    Q_OBJECT

public:
    explicit LoginViewController(QWidget* parent = nullptr);

    bool shouldPerformSegue(const QString& identifier, QObject* sender) override;
    // Escape and the close button go to the login view shown.
    void cancelOperation() override;
    ViewController* loginView() const { return m_loginView; }

private:
    QPointer<ViewController> m_loginView;
};
