#pragma once

#include "TavrinProfile.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class TavrinProfileView;
}

namespace VorleskTavrin {

class ProfileViewResponderProtocol;
class ServerStatusUpdater;
class TavrinPresentation;
class TavrinShareProfile;

// Who is logged in, to which server, and which of the server's upload
// profiles takes this media; in the share editor also the presentation's
// title and description. Explains when no profile can take the media.
class ProfileViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString currentUserText READ currentUserText CONSTANT)
    Q_PROPERTY(QString currentDestinationText READ currentDestinationText CONSTANT)

public:
    // The profile must hold a login. The presentation is the one being
    // shared, none in the host's settings.
    ProfileViewController(ProfileViewResponderProtocol* delegate, TavrinShareProfile* shareProfile,
                          TavrinPresentation* presentation = nullptr, QWidget* parent = nullptr);
    ~ProfileViewController() override;

    QString currentUserText() const;
    QString currentDestinationText() const;
    const QList<TavrinProfilePtr>& supportedProfiles() const { return m_profiles; }
    ServerStatusUpdater* statusUpdater() const { return m_statusUpdater; }
    // The share editor shows the presentation's title and description.
    void setShowPresentationFields(bool show) { m_showPresentationFields = show; }

public slots:
    void logOut();
    void selectProfile();
    void changeEndpoint();
    void controlTextDidChange();

private:
    void viewDidLoad();
    void showPlaceholder();
    void observeAuthenticationStatus();
    void stopObserving();
    void storedLoginRejected();
    void requestProfilesForLoggedInUser();
    void profilesArrived(const QList<TavrinProfilePtr>& profiles);
    QList<TavrinProfilePtr> getSupportedProfiles(const QList<TavrinProfilePtr>& profiles) const;
    void displayProfilesSelectionView(bool serverHasProfiles);
    void showNoSupportedProfile(bool serverHasProfiles);
    void selectProfileInDropdownAndUpdateTavrinShareProfile();
    void setSupportTexts(const char* header, const char* text);
    void setDirectChildrenVisible(bool visible);

    std::unique_ptr<Ui::TavrinProfileView> m_ui;
    ProfileViewResponderProtocol* m_delegate;
    TavrinShareProfile* m_shareProfile;
    TavrinPresentation* m_presentation;
    bool m_showPresentationFields = false;
    ServerStatusUpdater* m_statusUpdater;
    QMetaObject::Connection m_statusObserver;
    QList<TavrinProfilePtr> m_profiles;
};

} // namespace VorleskTavrin
