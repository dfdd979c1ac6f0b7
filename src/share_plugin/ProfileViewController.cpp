/*
 * Shows the logged-in account and lets the user choose an upload profile that takes the media.
 * Construction wires the widgets and fills in what is known, then, depending on the login status,
 * waits for a running check or requests the profiles. The answer is handed to the main thread and
 * filtered into m_profiles, whose order matches the rows of the drop-down. The other rows are then
 * shown or hidden to fit the result. Profile choice, logout and change of destination go to the
 * delegate, while edits and checkboxes write to the presentation and the share profile directly.
 */
#include "ProfileViewController.h"

#include "ui_TavrinProfileView.h"

#include "LoginError.h"
#include "MainThread.h"
#include "PluginAlert.h"
#include "PluginBundle.h"
#include "NSStringCategory.h"
#include "PluginNotifier.h"
#include "ProfileViewResponderProtocol.h"
#include "ServerStatusUpdater.h"
#include "TavrinPresentation.h"
#include "TavrinProfileProvider.h"
#include "TavrinShareProfile.h"

#include <QPointer>

namespace VorleskTavrin {

ProfileViewController::ProfileViewController(ProfileViewResponderProtocol* delegate, TavrinShareProfile* shareProfile,
                                             TavrinPresentation* presentation, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TavrinProfileView>()), m_delegate(delegate),
      m_shareProfile(shareProfile), m_presentation(presentation),
      m_statusUpdater(new ServerStatusUpdater(nullptr, nullptr, this))
{
    Q_ASSERT_X(shareProfile->authInfo(), "ProfileViewController", "authInfo in ProfileViewController cannot be nil");
    m_ui->setupUi(this);
    connect(m_ui->loginLogoutButton, &QPushButton::clicked, this, &ProfileViewController::logOut);
    connect(m_ui->changeDestinationButton, &QPushButton::clicked, this, &ProfileViewController::changeEndpoint);
    // activated fires only when the user picks a row, so filling the list or setting its index
    // from code does not reach selectProfile.
    connect(m_ui->profilesPopUp, &QComboBox::activated, this, &ProfileViewController::selectProfile);
    // textEdited, unlike textChanged, stays silent on setText, so loading the fields in
    // viewDidLoad does not write back to the presentation.
    connect(m_ui->titleField, &QLineEdit::textEdited, this, &ProfileViewController::controlTextDidChange);
    connect(m_ui->descriptionField, &QLineEdit::textEdited, this, &ProfileViewController::controlTextDidChange);
    // toggled also fires when code changes the box, so switching the quiz off in
    // displayProfilesSelectionView reaches the share profile as well.
    connect(m_ui->constrainVideoSize, &QCheckBox::toggled, this,
            [this](bool checked) { m_shareProfile->setConstrainVideoSize(checked); });
    connect(m_ui->includeQuiz, &QCheckBox::toggled, this, [this](bool checked) { m_shareProfile->setIncludeQuiz(checked); });
    viewDidLoad();
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
ProfileViewController::~ProfileViewController() = default;

QString ProfileViewController::currentUserText() const
{
    const TavrinAuthenticationInfoPtr authInfo = m_shareProfile->authInfo();
    // Both names go into a single arg call, so a "%2" inside the full name is not taken for a
    // placeholder. Full name and user name "Nils" give "Nils (Nils)".
    return authInfo ? PluginBundle::localized("%1 (%2)").arg(authInfo->fullName(), authInfo->userName()) : QString();
}

QString ProfileViewController::currentDestinationText() const
{
    const TavrinDestinationPtr destination = m_shareProfile->currentDestination();
    return destination ? destination->userFriendlyName() : QString();
}

void ProfileViewController::viewDidLoad()
{
    m_ui->accountText->setText(currentUserText());
    m_ui->destinationText->setText(currentDestinationText());
    m_ui->constrainVideoSize->setChecked(m_shareProfile->constrainVideoSize());
    m_ui->includeQuiz->setChecked(m_shareProfile->includeQuiz());
    if (m_presentation) {
        m_ui->titleField->setText(m_presentation->title());
        m_ui->descriptionField->setText(m_presentation->presentationDescription());
    }
    m_statusUpdater->startStatusUpdateTimer();
    showPlaceholder();
    if (m_shareProfile->authenticationStatus() == TavrinShareProfile::Authenticating) {
        // The connection is made before the status is read again, so an answer landing between the
        // two steps is not lost.
        m_statusObserver = connect(m_shareProfile, &TavrinShareProfile::isValidChanged, this,
                                   &ProfileViewController::observeAuthenticationStatus);
        // The check may have answered before the view listened.
        observeAuthenticationStatus();
    } else if (m_shareProfile->authenticationStatus() == TavrinShareProfile::Authenticated)
        requestProfilesForLoggedInUser();
    setDirectChildrenVisible(false);
    m_ui->progressIndicator->show();
    // A progress bar whose minimum and maximum are both 0 shows a busy animation;
    // displayProfilesSelectionView ends it by setting the maximum to 1.
    m_ui->progressIndicator->setMaximum(0);
}

void ProfileViewController::showPlaceholder()
{
    auto placeholder = std::make_shared<TavrinProfile>();
    placeholder->title = PluginBundle::localized("Loading profiles...");
    placeholder->profileId = QStringLiteral("placeholder");
    // The list gets one entry to match the one row, so that row indexes and m_profiles agree while
    // loading too.
    m_profiles = {placeholder};
    m_ui->profilesPopUp->clear();
    m_ui->profilesPopUp->addItem(placeholder->title);
    m_ui->profilesPopUp->setEnabled(false);
}

void ProfileViewController::setDirectChildrenVisible(bool visible)
{
    // Direct children are enough, since deeper widgets disappear and reappear with their parents.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(visible);
}

void ProfileViewController::observeAuthenticationStatus()
{
    // A change queued from the checking thread may arrive after the view stopped listening.
    if (!m_statusObserver)
        return;
    // While the status is still Authenticating neither branch runs and the view keeps listening.
    const int status = m_shareProfile->authenticationStatus();
    if (status == TavrinShareProfile::NotAuthenticated) {
        stopObserving();
        storedLoginRejected();
    } else if (status == TavrinShareProfile::Authenticated) {
        stopObserving();
        requestProfilesForLoggedInUser();
    }
}

void ProfileViewController::stopObserving()
{
    disconnect(m_statusObserver);
    // The cleared handle is what observeAuthenticationStatus tests to ignore late changes.
    m_statusObserver = {};
}

void ProfileViewController::storedLoginRejected()
{
    QMessageBox* alert = PluginAlert::showError(LoginError::loginInvalidAuthInfoError(), this);
    // Logging out waits for the alert to close, so the user can read the reason first. With this
    // view as context, the connection ends when the view is destroyed.
    connect(alert, &QMessageBox::finished, this, [this] { m_delegate->userDidLogout(); });
}

void ProfileViewController::requestProfilesForLoggedInUser()
{
    const TavrinAuthenticationInfoPtr authInfo = m_shareProfile->authInfo();
    if (!authInfo)
        return;
    // The view may be closed before the server answers. The guarded pointer turns null then, and
    // the answer is dropped.
    QPointer<ProfileViewController> guarded(this);
    TavrinProfileProvider::sharedProfileProvider().profilesForAuthCode(
        authInfo->authCode(), [guarded](const QList<TavrinProfilePtr>& profiles, const std::optional<TavrinError>& error) {
            // A failed request is treated as an empty list, so the user sees the same text as for
            // an account without profiles.
            const QList<TavrinProfilePtr> answered = error ? QList<TavrinProfilePtr>() : profiles;
            MainThread::post([guarded, answered] {
                if (guarded)
                    guarded->profilesArrived(answered);
            });
        });
}

void ProfileViewController::profilesArrived(const QList<TavrinProfilePtr>& profiles)
{
    // The login may have been cleared while the request was running, and its profiles would then
    // belong to nobody.
    if (!m_shareProfile->authInfo())
        return;
    m_profiles = getSupportedProfiles(profiles);
    m_ui->profilesPopUp->clear();
    for (const TavrinProfilePtr& profile : m_profiles)
        m_ui->profilesPopUp->addItem(profile->title);
    m_ui->profilesPopUp->setEnabled(true);
    // Passes on whether the unfiltered answer held anything, which separates "no profiles at all"
    // from "none that take this media".
    displayProfilesSelectionView(!profiles.isEmpty());
}

QList<TavrinProfilePtr> ProfileViewController::getSupportedProfiles(const QList<TavrinProfilePtr>& profiles) const
{
    // One image file is enough to require image support. Without a presentation, as in the host's
    // settings, video support is required.
    const bool images = m_presentation && !m_presentation->imageFiles().isEmpty();
    QList<TavrinProfilePtr> supported;
    for (const TavrinProfilePtr& profile : profiles)
        if (NSStringCategory::boolValue(images ? profile->supportsImages : profile->supportsVideos))
            supported.append(profile);
    return supported;
}

void ProfileViewController::displayProfilesSelectionView(bool serverHasProfiles)
{
    const bool supported = !m_profiles.isEmpty();
    // Each row is shown below only when it stays: a row shown for a moment
    // grows the window, which keeps that height once the row is hidden again.
    setDirectChildrenVisible(false);
    m_ui->supportHeader->setVisible(!supported);
    m_ui->supportText->setVisible(!supported);
    for (QWidget* shown : {static_cast<QWidget*>(m_ui->loginLogoutButton), static_cast<QWidget*>(m_ui->accountLabel),
                           static_cast<QWidget*>(m_ui->accountText), static_cast<QWidget*>(m_ui->destinationLabel),
                           static_cast<QWidget*>(m_ui->destinationText),
                           static_cast<QWidget*>(m_ui->changeDestinationButton)})
        shown->show();
    // Both options start hidden and return only when a profile is supported and the product is
    // Vorlesk.
    m_ui->constrainVideoSize->hide();
    m_ui->includeQuiz->hide();
    if (m_presentation && m_presentation->shouldDisableQuizUpload()) {
        m_ui->includeQuiz->setEnabled(false);
        m_ui->includeQuiz->setChecked(false);
    }
    if (supported) {
        // Needs a non-empty m_profiles, which this branch guarantees.
        selectProfileInDropdownAndUpdateTavrinShareProfile();
        for (QWidget* field : {static_cast<QWidget*>(m_ui->titleField), static_cast<QWidget*>(m_ui->titleLabel),
                               static_cast<QWidget*>(m_ui->descriptionField),
                               static_cast<QWidget*>(m_ui->descriptionLabel)})
            field->setVisible(m_showPresentationFields);
        m_ui->constrainVideoSize->setVisible(m_shareProfile->product() == TavrinShareProfile::Vorlesk);
        m_ui->includeQuiz->setVisible(m_shareProfile->product() == TavrinShareProfile::Vorlesk);
    } else {
        showNoSupportedProfile(serverHasProfiles);
    }
    m_ui->changeDestinationButton->setVisible(m_shareProfile->destinationProvider() != nullptr);
    m_ui->loginLogoutButton->setVisible(!m_shareProfile->usedCredentialPassthrough());
    m_ui->progressIndicator->setMaximum(1);
    m_ui->progressIndicator->hide();
    // With a single profile there is nothing to choose, and it has already been selected above, so
    // the list stays hidden.
    m_ui->profilesPopUp->setVisible(m_profiles.size() >= 2);
    m_ui->profilesLabel->setVisible(m_profiles.size() >= 2);
    // Posted last, so that listeners find the profile and the fields already settled.
    PluginNotifier::defaultCenter().post(QStringLiteral("refreshSubmitButton"));
}

void ProfileViewController::showNoSupportedProfile(bool serverHasProfiles)
{
    if (!serverHasProfiles)
        setSupportTexts("There are no profiles associated with this account.",
                        "Your Halvorn Tavrin administrator must assign profiles to your account before you can upload media.");
    else if (m_presentation && !m_presentation->imageFiles().isEmpty())
        setSupportTexts("Halvorn Tavrin cannot upload this image.",
                        "Your Halvorn Tavrin settings are not configured to upload images. Contact your Halvorn Tavrin "
                        "administrator for more information.");
    else
        setSupportTexts("Halvorn Tavrin cannot upload this video",
                        "Your Halvorn Tavrin settings are not configured to upload videos. Contact your Halvorn Tavrin "
                        "administrator for more information.");
    // Drops a profile saved earlier, so that one which cannot take this media does not stay
    // selected.
    m_shareProfile->setProfile(nullptr);
}

void ProfileViewController::setSupportTexts(const char* header, const char* text)
{
    m_ui->supportHeader->setText(PluginBundle::localized(header));
    m_ui->supportText->setText(PluginBundle::localized(text));
}

void ProfileViewController::selectProfileInDropdownAndUpdateTavrinShareProfile()
{
    const TavrinProfilePtr saved = m_shareProfile->profile();
    // Only numeric IDs from 1 up count as a real saved choice; "0", "-1" and text that is not a
    // number, which toInt turns into 0, fall through to the first profile.
    if (saved && saved->profileId.toInt() >= 1) {
        for (int index = 0; index < m_profiles.size(); ++index)
            if (m_profiles.at(index)->isEqual(*saved)) {
                m_ui->profilesPopUp->setCurrentIndex(index);
                // The share profile already holds this choice, so the delegate is not told.
                return;
            }
    }
    m_ui->profilesPopUp->setCurrentIndex(0);
    // Setting the index from code does not emit activated, so the delegate has to be told here.
    m_delegate->profileDidChange(m_profiles.first());
}

void ProfileViewController::selectProfile()
{
    const int index = m_ui->profilesPopUp->currentIndex();
    // The index is -1 when the drop-down has no current row.
    if (index >= 0 && index < m_profiles.size())
        m_delegate->profileDidChange(m_profiles.at(index));
}

void ProfileViewController::logOut()
{
    // Stops listening first, so that a login check answering late cannot raise the "rejected"
    // alert after the user has logged out.
    stopObserving();
    m_delegate->userDidLogout();
}

void ProfileViewController::changeEndpoint()
{
    m_delegate->changeDestination();
}

void ProfileViewController::controlTextDidChange()
{
    if (m_presentation) {
        // Both fields are written whichever was edited, as one slot serves the two.
        m_presentation->setTitle(m_ui->titleField->text());
        m_presentation->setPresentationDescription(m_ui->descriptionField->text());
    }
    PluginNotifier::defaultCenter().post(QStringLiteral("refreshSubmitButton"));
}

} // namespace VorleskTavrin
