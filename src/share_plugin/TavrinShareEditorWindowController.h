#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace Ui {
class TavrinShareEditorWindow;
}

class QVXSharingHelpDelegate;

namespace VorleskTavrin {

class LengthAndCharacterFormatter;
class TavrinPresentation;
class TavrinProfileViewController;
class TavrinShareProfile;

// The window in which the user confirms a share: the login, server choice or
// account view with the presentation's title and description, and a
// Continue that is enabled only when the share can go ahead, with a login
// the service has accepted. Ends with 1
// (continue) or 0 (cancel, the close button included).
class TavrinShareEditorWindowController : public QDialog
{
    Q_OBJECT

public:
    static constexpr int continueCode = 1;
    static constexpr int cancelCode = 0;

    TavrinShareEditorWindowController(TavrinPresentation* presentation, TavrinShareProfile* shareProfile,
                                      const QVariantMap& sharingUserInfo, QWidget* parent = nullptr);
    ~TavrinShareEditorWindowController() override;

    // Application-modal; on the GUI thread only, which it holds in the modal session.
    int showWindowModally();
    // Window-modal on the host's window, centred on it; finished() carries the code.
    void beginSheet(QWidget* hostWindow);
    bool isShowingModally() const { return m_isShowingModally; }
    // The code with which the last modal session ended.
    int modalCode() const { return m_modalCode; }
    void setHelpDelegate(QVXSharingHelpDelegate* delegate) { m_helpDelegate = delegate; }
    TavrinProfileViewController* profileViewController() const { return m_profileViewController; }
    LengthAndCharacterFormatter* maxLengthFormatter() const { return m_maxLengthFormatter; }

    bool canContinue() const;

public slots:
    void cancel();
    void continueShare();
    void showHelp();
    void refreshSubmitButton();

private:
    void observeNotifications();
    void notified(const QString& name);
    void placeEmbeddedView();
    void profileViewDidAppear();
    void loginViewDidAppear();
    void destinationViewDidAppear();
    void shouldHideTitleField(bool hide);
    void runWindow();
    void handleDismissingWindowWithCode(int code);

    std::unique_ptr<Ui::TavrinShareEditorWindow> m_ui;
    TavrinPresentation* m_presentation;
    TavrinShareProfile* m_shareProfile;
    TavrinProfileViewController* m_profileViewController;
    LengthAndCharacterFormatter* m_maxLengthFormatter;
    QVXSharingHelpDelegate* m_helpDelegate = nullptr;
    int m_modalCode = cancelCode;
    bool m_isShowingModally = false;
};

} // namespace VorleskTavrin
