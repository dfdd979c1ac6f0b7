#pragma once

#include "Profile.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>

#include <optional>

class ProfileSelectorViewControllerDelegate;
class QComboBox;
class QLabel;

// The sheet in which the presenter picks the profile of a batch submission
// when more than one fits.
class ProfileSelectorViewController : public ViewController {
    Q_OBJECT

public:
    explicit ProfileSelectorViewController(QWidget* parent = nullptr);

    void setDelegate(ProfileSelectorViewControllerDelegate* delegate) { m_delegate = delegate; }
    void setPresentationCount(int count) { m_presentationCount = count; }
    void setUserProfiles(const std::optional<QList<Profile>>& profiles) { m_userProfiles = profiles; }

    void viewDidLoad();
    void selectProfile();
    // Cancel, Escape and the close button: the delegate hears that nothing was chosen.
    void cancel();
    void cancelOperation() override { cancel(); }

protected:
    void viewWillAppear() override { viewDidLoad(); }

private:
    QLabel* m_recordingLabel;
    QComboBox* m_profilePopUpButton;
    ProfileSelectorViewControllerDelegate* m_delegate = nullptr;
    int m_presentationCount = 0;
    std::optional<QList<Profile>> m_userProfiles;
};
