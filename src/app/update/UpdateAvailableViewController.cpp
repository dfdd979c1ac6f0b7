/*
 * Builds the update dialog and switches its widgets between the three check results and a running
 * download. Appearing makes the dialog the downloader's delegate and shows the state set
 * beforehand. "Update Now" starts the download, whose reports come back through updateProgress(),
 * updateFailed() and updateCompleted(). "Update Later" instead records with the provider whether
 * this version is to be skipped.
 */
#include "UpdateAvailableViewController.h"

#include "UpdateDownloader.h"
#include "UploaderProviderFactory.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The bar shows fractions from 0 to 1 in steps fine enough for any package.
constexpr int progressSteps = 1000;

// The object name stays the same in every language, so the tests find a button by it; the title is
// translated and also serves screen readers.
QPushButton* button(const QString& title, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(title, parent);
    made->setObjectName(name);
    made->setAccessibleName(title);
    return made;
}

QLabel* label(const QString& name, QWidget* parent)
{
    auto* made = new QLabel(parent);
    made->setObjectName(name);
    made->setWordWrap(true);
    return made;
}

} // namespace

UpdateAvailableViewController::UpdateAvailableViewController(std::function<void()> quitApplication, QWidget* parent)
    : ViewController(parent)
    , m_quitApplication(std::move(quitApplication))
    , m_titleLabel(label(QStringLiteral("titleLabel"), this))
    , m_subtextLabel(label(QStringLiteral("subtextLabel"), this))
    , m_progressBar(new QProgressBar(this))
    , m_skipThisVersionButton(new QCheckBox(tr("Skip this version"), this))
    , m_updateNowButton(button(tr("Update Now"), QStringLiteral("updateNowButton"), this))
    , m_updateLaterButton(button(tr("Update Later"), QStringLiteral("updateLaterButton"), this))
    , m_cancelButton(button(tr("Cancel"), QStringLiteral("cancelButton"), this))
    , m_okButton(button(tr("OK"), QStringLiteral("okButton"), this))
{
    setObjectName(QStringLiteral("updateAvailable"));
    setWindowTitle(tr("Software Update"));
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // Whole steps from 0 to 1000, to which updateProgress() scales its fraction.
    m_progressBar->setRange(0, progressSteps);
    m_progressBar->setTextVisible(false);
    m_skipThisVersionButton->setObjectName(QStringLiteral("skipThisVersionButton"));
    m_skipThisVersionButton->setAccessibleName(m_skipThisVersionButton->text());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_skipThisVersionButton);
    buttons->addStretch();
    // Sets the order from left to right. All four are always in the layout; which ones are seen is
    // decided by hiding and showing them.
    for (QPushButton* each : {m_cancelButton, m_updateLaterButton, m_updateNowButton, m_okButton})
        buttons->addWidget(each);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_subtextLabel);
    layout->addWidget(m_progressBar);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(m_updateNowButton, &QPushButton::clicked, this, &UpdateAvailableViewController::updateNow);
    connect(m_updateLaterButton, &QPushButton::clicked, this, &UpdateAvailableViewController::updateLater);
    connect(m_cancelButton, &QPushButton::clicked, this, &UpdateAvailableViewController::cancelUpdate);
    connect(m_okButton, &QPushButton::clicked, this, &UpdateAvailableViewController::closeDialog);
}

// Defined here because destroying the unique_ptr needs the full UpdateDownloader, which the header
// only declares.
UpdateAvailableViewController::~UpdateAvailableViewController() = default;

// Makes the downloader at the first call and returns the same one afterwards, so cancelUpdate()
// reaches the download that updateNow() started.
UpdateDownloader& UpdateAvailableViewController::updateDownloader()
{
    if (!m_updateDownloader)
        m_updateDownloader = std::make_unique<UpdateDownloader>(m_quitApplication);
    return *m_updateDownloader;
}

void UpdateAvailableViewController::viewWillAppear()
{
    // Done before the buttons can be clicked, so that a download has someone to report to from its
    // start.
    updateDownloader().setDelegate(this);
    configureForState();
}

// Starts from a fixed base, everything hidden but OK, and then adds what the state needs. It can
// therefore follow any earlier look, including that of a download that has just failed, with its
// bar and Cancel button.
void UpdateAvailableViewController::configureForState()
{
    // The list type is spelled out because the pointers are of different widget classes and none
    // could be deduced from them.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_progressBar, m_updateNowButton, m_updateLaterButton,
                                                          m_skipThisVersionButton, m_cancelButton})
        hidden->hide();
    m_okButton->show();
    switch (m_initialState) {
    case ClientUpdateStatusUpdateAvailable:
        showTexts(tr("A new version of Halvorn Tavrin Recorder is available!", "new version title"),
             tr("This update requires administrator credentials.", "new version subtext"));
        m_updateNowButton->show();
        m_updateLaterButton->show();
        // The one state that asks for a decision has no OK button; the user picks now or later.
        m_okButton->hide();
        // Shows the stored choice, so "Update Later" without touching the box leaves a skipped
        // version skipped.
        m_skipThisVersionButton->setChecked(UploaderProviderFactory::clientUpdateProvider()->shouldSkipVersion());
        m_skipThisVersionButton->show();
        m_updateNowButton->setDefault(true);
        break;
    case ClientUpdateStatusNoUpdate:
        showTexts(tr("Halvorn Tavrin Recorder is up to date!", "up to date title"),
             tr("You are running the most recent version of the Halvorn Tavrin Recorder.", "up to date subtext"));
        break;
    // Serves two cases: a check without an answer, and a failed download, for which updateFailed()
    // sets this state.
    case ClientUpdateStatusNotAsked:
        showTexts(tr("Update Not Available", "update failed title"),
             tr("Update not available at this time, please try again later.", "update failed subtext"));
        break;
    }
}

void UpdateAvailableViewController::showTexts(const QString& title, const QString& subtext)
{
    m_titleLabel->setText(title);
    m_subtextLabel->setText(subtext);
}

// Leaves the OK button alone: the update state this follows has already hidden it.
void UpdateAvailableViewController::showDownloading()
{
    showTexts(tr("Downloading update...", "updating"), QString());
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_updateNowButton, m_updateLaterButton, m_skipThisVersionButton})
        hidden->hide();
    m_progressBar->setValue(0);
    m_cancelButton->show();
    m_progressBar->show();
}

void UpdateAvailableViewController::updateNow()
{
    // Must come first. downloadUpdate() can report a failure before it returns, as it does for an
    // unusable address, and showing the download afterwards would cover the failure text.
    showDownloading();
    updateDownloader().downloadUpdate();
}

void UpdateAvailableViewController::updateLater()
{
    const auto provider = UploaderProviderFactory::clientUpdateProvider();
    // The box counts only here; "Update Now" and "Cancel" leave the stored choice as it was. An
    // unticked box clears an earlier skip.
    if (m_skipThisVersionButton->isChecked())
        provider->skipThisVersion();
    else
        provider->clearLastSkippedVersion();
    closeDialog();
}

void UpdateAvailableViewController::cancelUpdate()
{
    // Stops the download before the dialog goes, as nobody would be left to watch it.
    updateDownloader().cancel();
    closeDialog();
}

// The one way out, shared by OK, "Update Later", "Cancel" and a completed download.
void UpdateAvailableViewController::closeDialog()
{
    dismiss();
}

// Scales and truncates: 0.4567 becomes step 456. The clamp holds a share above 1 at 1000, for
// instance 1.2, which would give 1200.
void UpdateAvailableViewController::updateProgress(double progress)
{
    // A response of unknown length gives a negative share: the bar stays empty.
    m_progressBar->setValue(std::clamp(int(progress * progressSteps), 0, progressSteps));
}

// Changes the stored state too, so initialState() answers "not asked" from then on and a later
// appearance shows the failure again.
void UpdateAvailableViewController::updateFailed()
{
    m_initialState = ClientUpdateStatusNotAsked;
    configureForState();
}

void UpdateAvailableViewController::updateCompleted()
{
    closeDialog();
}
