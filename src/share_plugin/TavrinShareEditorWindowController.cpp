/*
 * Runs the dialog in which a share is confirmed or given up. The constructor embeds the profile
 * view in the form; from then on notifications posted by name steer the dialog, and notified()
 * turns them into a change of the title box, a new check of the Continue button or the end of the
 * dialog. canContinue() holds the rule for that button and reads the presentation and the profile
 * afresh at each call. The dialog runs as a blocking modal session or as a sheet, and both end in
 * done() with a code.
 */
#include "TavrinShareEditorWindowController.h"

#include "ui_TavrinShareEditorWindow.h"

#include "LengthAndCharacterFormatter.h"
#include "PluginBundle.h"
#include "NSStringCategory.h"
#include "PluginNotifier.h"
#include "QVXSharingHelpDelegate.h"
#include "TavrinPresentation.h"
#include "TavrinProfileViewController.h"
#include "TavrinShareProfile.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>

namespace VorleskTavrin {

namespace {
// Joins the names without their folders, in the order of allFiles(): /media/slide.png and
// /media/talk.mp4 give "slide.png, talk.mp4".
QString fileNames(const TavrinPresentation& presentation)
{
    QStringList names;
    for (const TavrinFilePtr& file : presentation.allFiles())
        names.append(QFileInfo(file->path().toLocalFile()).fileName());
    return names.join(QStringLiteral(", "));
}
} // namespace

// The presentation and the share profile are borrowed through plain pointers that canContinue()
// reads, so both must outlive the dialog. The presentation must not be null, as its file names are
// read here.
TavrinShareEditorWindowController::TavrinShareEditorWindowController(TavrinPresentation* presentation,
                                                                     TavrinShareProfile* shareProfile,
                                                                     const QVariantMap& sharingUserInfo,
                                                                     QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TavrinShareEditorWindow>()), m_presentation(presentation),
      m_shareProfile(shareProfile), m_profileViewController(new TavrinProfileViewController(shareProfile)),
      m_maxLengthFormatter(new LengthAndCharacterFormatter(this))
{
    m_profileViewController->setTavrinPresentation(presentation);
    m_profileViewController->setSharingUserInfo(sharingUserInfo);
    m_profileViewController->setShowPresentationFields(true);
    m_ui->setupUi(this);
    setWindowTitle(PluginBundle::localized("Share to Halvorn Tavrin"));
    m_ui->filesText->setText(fileNames(*presentation));
    connect(m_ui->ibContinueButton, &QPushButton::clicked, this, &TavrinShareEditorWindowController::continueShare);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &TavrinShareEditorWindowController::cancel);
    connect(m_ui->helpButton, &QPushButton::clicked, this, &TavrinShareEditorWindowController::showHelp);
    observeNotifications();
    // The signal may be emitted on a worker thread; with the dialog as receiver, Qt queues the
    // call to the dialog's own thread.
    connect(shareProfile, &TavrinShareProfile::isValidChanged, this,
            &TavrinShareEditorWindowController::refreshSubmitButton);
    // Needs setupUi() done, since the form supplies the placeholder. The view controller was made
    // without a parent; joining the layout makes the dialog its owner.
    placeEmbeddedView();
    m_maxLengthFormatter->setMaxLength(250);
    // Continue starts disabled whatever the state; a later notification or isValidChanged runs the
    // check that can enable it.
    m_ui->ibContinueButton->setEnabled(false);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TavrinShareEditorWindowController::~TavrinShareEditorWindowController() = default;

void TavrinShareEditorWindowController::observeNotifications()
{
    // Naming this as the context ends the connection together with the dialog.
    connect(&PluginNotifier::defaultCenter(), &PluginNotifier::posted, this,
            [this](const QString& name, QObject*) { notified(name); });
}

// Names are compared exactly; one that matches no branch is ignored.
void TavrinShareEditorWindowController::notified(const QString& name)
{
    if (name == QLatin1String("JXProfileViewDidBecomeVisibleNotification"))
        profileViewDidAppear();
    else if (name == QLatin1String("JXLoginViewDidBecomeVisibleNotification"))
        loginViewDidAppear();
    else if (name == QLatin1String("JXDestinationViewWillBecomeVisibleNotification"))
        destinationViewDidAppear();
    else if (name == QLatin1String("refreshSubmitButton"))
        refreshSubmitButton();
    else if (name == QLatin1String("selectDestination"))
        continueShare();
    else if (name == QLatin1String("cancelButtonPressed"))
        cancel();
}

void TavrinShareEditorWindowController::placeEmbeddedView()
{
    // The layout hands back the placeholder's item and no longer owns it.
    delete m_ui->layout->replaceWidget(m_ui->ibViewToReplace, m_profileViewController);
    // The placeholder has left the layout but is still a child of the dialog, so it would show
    // beside the view if not hidden.
    m_ui->ibViewToReplace->hide();
    adjustSize();
    // rect() is local, so its centre is half the dialog's size: 600 by 400 on a 1920 by 1080 area
    // at the origin gives (959, 539) minus (299, 199), a corner at (660, 340).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TavrinShareEditorWindowController::profileViewDidAppear()
{
    // The title and description fields keep to the server's length.
    for (auto* field : m_profileViewController->findChildren<QLineEdit*>())
        if (field->objectName() == QLatin1String("titleField") || field->objectName() == QLatin1String("descriptionField"))
            field->setValidator(m_maxLengthFormatter);
    shouldHideTitleField(false);
    refreshSubmitButton();
}

void TavrinShareEditorWindowController::loginViewDidAppear()
{
    shouldHideTitleField(true);
    // Disabled outright, without asking canContinue(); a later refreshSubmitButton() can enable it
    // again.
    m_ui->ibContinueButton->setEnabled(false);
}

void TavrinShareEditorWindowController::destinationViewDidAppear()
{
    shouldHideTitleField(true);
}

void TavrinShareEditorWindowController::shouldHideTitleField(bool hide)
{
    // The same view can announce itself twice; without this return the height below would change a
    // second time.
    if (m_ui->ibPresentationBox->isHidden() == hide)
        return;
    // The window keeps its top edge; only its height follows the box.
    const int change = m_ui->ibPresentationBox->sizeHint().height() + m_ui->layout->spacing();
    const QRect frame = geometry();
    m_ui->ibPresentationBox->setVisible(!hide);
    // The window's smallest size follows the box at once, not at the next layout pass.
    m_ui->layout->activate();
    // With a box of 120 and a spacing of 6, a window 500 high shrinks to 374 and grows back to
    // 500.
    setGeometry(frame.x(), frame.y(), frame.width(), frame.height() + (hide ? -change : change));
}

bool TavrinShareEditorWindowController::canContinue() const
{
    // A remembered login is shown at once while the service still checks it;
    // until it has a code of its own, a share would go out without a login.
    if (!m_shareProfile->isValid())
        return false;
    // The localized "Select a profile" stands for no choice made, so it is refused like an absent
    // profile.
    const TavrinProfilePtr profile = m_shareProfile->profile();
    if (m_presentation->title().isEmpty() || !profile || profile->title.isEmpty() ||
        profile->title == PluginBundle::localized("Select a profile"))
        return false;
    if (!m_presentation->imageFiles().isEmpty() && !NSStringCategory::boolValue(profile->supportsImages))
        return false;
    // The recordings list counts images as well: one image and one video give 2 > 1, so there are
    // videos; one image alone gives 1 > 1, so there are none.
    const bool hasVideos = m_presentation->screenRecordingFiles().size() > m_presentation->imageFiles().size();
    return !hasVideos || NSStringCategory::boolValue(profile->supportsVideos);
}

void TavrinShareEditorWindowController::refreshSubmitButton()
{
    m_ui->ibContinueButton->setEnabled(canContinue());
}

int TavrinShareEditorWindowController::showWindowModally()
{
    runWindow();
    return m_modalCode;
}

void TavrinShareEditorWindowController::runWindow()
{
    // The flag covers exactly the time exec() blocks, so code run from its event loop can tell
    // that the session is on.
    m_isShowingModally = true;
    setWindowModality(Qt::ApplicationModal);
    raise();
    activateWindow();
    m_modalCode = exec();
    m_isShowingModally = false;
}

// A dialog of the host's window: the window manager keeps it above that
// window, and it opens over the window's middle.
void TavrinShareEditorWindowController::beginSheet(QWidget* hostWindow)
{
    // The host may pass an inner widget; the sheet belongs to the top-level window around it.
    QWidget* window = hostWindow ? hostWindow->window() : nullptr;
    // setParent() hides the dialog and replaces its window flags, so it comes before the modality,
    // the move and open().
    setParent(window, Qt::Dialog);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (window)
        move(window->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    open();
}

void TavrinShareEditorWindowController::cancel()
{
    handleDismissingWindowWithCode(cancelCode);
}

void TavrinShareEditorWindowController::continueShare()
{
    handleDismissingWindowWithCode(continueCode);
}

void TavrinShareEditorWindowController::handleDismissingWindowWithCode(int code)
{
    // Hides the dialog, ends a running exec() and emits finished() with the code, so both ways of
    // opening get their answer here.
    done(code);
}

void TavrinShareEditorWindowController::showHelp()
{
    if (m_helpDelegate)
        m_helpDelegate->launchHelpWithAnchorName(QString());
}

} // namespace VorleskTavrin
