#pragma once

#include "BaseLoginViewController.h"
#include "Presenter.h"
#include "SelfHostedLoginTabViewControllerDelegate.h"
#include "TavrinError.h"

#include <QPointer>

#include <optional>

class SelfHostedLoginTabViewController;
class QPushButton;

// The login form for servers without a browser login: a presenter logs in
// with user name and password, which the uploader service or the offline
// cache checks, or a guest gives a name. While a presenter login runs the
// sheet cannot be closed.
class SelfHostedLoginViewController : public BaseLoginViewController, public SelfHostedLoginTabViewControllerDelegate
{
    Q_OBJECT

public:
    explicit SelfHostedLoginViewController(QWidget* parent = nullptr);

    QPushButton* signInButton() const { return m_signInButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    SelfHostedLoginTabViewController* tabViewController() const { return m_tabViewController; }
    ViewController* currentTab() const { return m_currentTab; }

    void prepare(StoryboardSegue& segue, QObject* sender) override;
    void loginTabViewDidChangeTabs(ViewController* tabViewController) override;
    void cancelOperation() override { cancel(); }

protected:
    void viewDidAppear() override;

public slots:
    void logIn();
    void cancel();
    void help();

private:
    void loginAsPresenter();
    void loginAsGuest();
    // On a worker thread; the controller may be gone when it ends.
    static void login(const QPointer<SelfHostedLoginViewController>& self, const QString& userName,
                      const QString& password, bool rememberMe);
    void loginFinished(const PresenterPtr& presenter, const std::optional<TavrinError>& error,
                       const QString& notRemembered);
    // Once a run: a login asked to be remembered that the keyring did not keep.
    void sayLoginNotRemembered(const QString& reason);
    void enableButtons(bool enable);
    void invalidEntryAlert();
    void invalidEmailAlert();
    void showAlert(const QString& messageText, const QString& informativeText);

    QPushButton* m_signInButton;
    QPushButton* m_cancelButton;
    QPushButton* m_helpButton;
    QPointer<SelfHostedLoginTabViewController> m_tabViewController;
    QPointer<ViewController> m_currentTab;
};
