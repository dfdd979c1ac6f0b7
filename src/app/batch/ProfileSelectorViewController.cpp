/*
 * Asks the presenter for one profile out of a combo box and answers the delegate with it, or with
 * nothing. The setters only store their values, so they must run before the sheet appears, when
 * viewDidLoad turns them into text and items. Both buttons close the sheet before they answer.
 */
#include "ProfileSelectorViewController.h"

#include "ProfileSelectorViewControllerDelegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ProfileSelectorViewController::ProfileSelectorViewController(QWidget* parent)
    : ViewController(parent)
    , m_recordingLabel(new QLabel(this))
    , m_profilePopUpButton(new QComboBox(this))
{
    setObjectName("profileSelector");
    m_recordingLabel->setObjectName("recordingLabel");
    m_profilePopUpButton->setObjectName("profilePopUpButton");
    m_profilePopUpButton->setAccessibleName(tr("Profile"));
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName("cancelButton");
    auto* selectButton = new QPushButton(tr("Select"), this);
    selectButton->setObjectName("selectButton");
    selectButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(selectButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_recordingLabel);
    layout->addWidget(m_profilePopUpButton);
    layout->addLayout(buttons);
    connect(selectButton, &QPushButton::clicked, this, &ProfileSelectorViewController::selectProfile);
    connect(cancelButton, &QPushButton::clicked, this, &ProfileSelectorViewController::cancel);
}

void ProfileSelectorViewController::viewDidLoad()
{
    // A count of 0, the value before anyone sets it, reads as one recording; 2 is the first to get
    // the plural.
    m_recordingLabel->setText(m_presentationCount < 2 ? tr("Choose a profile for the recording")
                                                      : tr("Choose a profile for the recordings"));
    // This runs on each appearance, so without clearing, a second showing would list the profiles
    // twice.
    m_profilePopUpButton->clear();
    if (!m_userProfiles)
        return;
    for (const Profile& profile : *m_userProfiles)
        m_profilePopUpButton->addItem(profile.title());
}

void ProfileSelectorViewController::selectProfile()
{
    dismiss();
    if (!m_delegate)
        return;
    // Items stand in the profiles' order, so two of one title stay apart.
    const int index = m_profilePopUpButton->currentIndex();
    // An empty box has index -1, and the list may have been replaced since the box was filled.
    // With two profiles index 1 gives the second, while -1 or 2 gives nothing.
    const bool chosen = m_userProfiles && index >= 0 && index < m_userProfiles->size();
    m_delegate->selected(chosen ? std::optional(m_userProfiles->at(index)) : std::nullopt);
}

void ProfileSelectorViewController::cancel()
{
    dismiss();
    if (m_delegate)
        m_delegate->selected(std::nullopt);
}
