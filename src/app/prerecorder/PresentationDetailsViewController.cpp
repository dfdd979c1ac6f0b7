/*
 * Builds the form that edits a presentation and keeps its rows in step with the login. The
 * constructor makes the rows and connects them; on appearing, the form loads the texts and calls
 * refresh, which opens or collapses rows, fills the menus and selects the entries that match the
 * presentation. A login notification runs refresh again. Edits go into m_presentation through the
 * slots, and OK or Cancel reports to m_completion before the form is dismissed.
 */
#include "PresentationDetailsViewController.h"

#include "LoginAddresses.h"
#include "LoginManager.h"
#include "ModelHelper.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "Profile.h"
#include "TavrinCaptions.h"
#include "TavrinColors.h"
#include "TavrinFolder.h"
#include "USBRecorderManager.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Menu items hold the object they stand for.
using ProfileItem = std::shared_ptr<Profile>;
// Lets a QVariant carry these types; asking an item without data for a pointer gives null, which
// the slots below rely on.
Q_DECLARE_METATYPE(ProfileItem)
Q_DECLARE_METATYPE(TavrinFolderPtr)
Q_DECLARE_METATYPE(TavrinCaptions)

namespace {

bool portableMode()
{
    return USBRecorderManager::shared().USBMode();
}

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Starts on the shared presentation and the default login address, both replaceable through
// setters. Rows appear in the order of the addRow calls.
PresentationDetailsViewController::PresentationDetailsViewController(QWidget* parent)
    : ViewController(parent)
    , m_presentation(ModelHelper::sharedHelper().tavrinPresentation())
    , m_loginAddressSource([] { return LoginAddresses::halvornLoginUrl(true); })
{
    setObjectName(QStringLiteral("presentationDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    m_titleBarView = new QLabel(tr("Presentation Details"), this);
    m_titleBarView->setObjectName(QStringLiteral("titleBarView"));
    m_titleBarView->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_titleBarView);
    m_postRecorderSubmitMessage = new QLabel(this);
    m_postRecorderSubmitMessage->setObjectName(QStringLiteral("postRecorderSubmitMessage"));
    m_postRecorderSubmitMessage->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_postRecorderSubmitMessage);
    m_titleTextField = new QLineEdit(this);
    m_presenterTextField = new QLineEdit(this);
    m_descriptionTextField = new QLineEdit(this);
    m_profileSelector = new QComboBox(this);
    m_folderSelector = new QComboBox(this);
    m_captionSelector = new QComboBox(this);
    addRow(tr("Title:"), m_titleTextField);
    m_presenterContainer = addRow(tr("Presenter:"), m_presenterTextField);
    addRow(tr("Description:"), m_descriptionTextField);
    m_profileContainer = addRow(tr("Profile:"), m_profileSelector);
    m_folderContainer = addRow(tr("Folder:"), m_folderSelector);
    m_captionContainer = addRow(tr("Captions:"), m_captionSelector);
    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    auto* cancel = new QPushButton(tr("Cancel"), m_buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = new QPushButton(tr("OK"), m_buttons);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addWidget(m_buttons);
    layout->addStretch(1);
    connect(ok, &QPushButton::clicked, this, &PresentationDetailsViewController::okPressed);
    connect(cancel, &QPushButton::clicked, this, &PresentationDetailsViewController::cancelPressed);
    // textEdited reports typing only, so the setText calls in updateTextFields and filter do not
    // come back here as edits.
    for (QLineEdit* field : {m_titleTextField, m_presenterTextField, m_descriptionTextField})
        connect(field, &QLineEdit::textEdited, this, &PresentationDetailsViewController::controlTextDidChange);
    // activated fires when the user picks an entry, not when refresh clears, refills or selects in
    // a menu, so rebuilding the menus triggers none of these slots.
    connect(m_profileSelector, &QComboBox::activated, this, &PresentationDetailsViewController::profileSelected);
    connect(m_folderSelector, &QComboBox::activated, this, &PresentationDetailsViewController::folderSelected);
    connect(m_captionSelector, &QComboBox::activated, this, &PresentationDetailsViewController::captionSelected);
    viewDidLoad();
}

PresentationDetailsViewController::~PresentationDetailsViewController()
{
    disconnect(m_loginObserver);
}

QWidget* PresentationDetailsViewController::addRow(const QString& label, QWidget* field)
{
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 2, 8, 2);
    auto* name = new QLabel(label, row);
    name->setMinimumWidth(90);
    rowLayout->addWidget(name);
    rowLayout->addWidget(field, 1);
    layout()->addWidget(row);
    return row;
}

// The parent's settings are read when the form first shows, so the parts that depend on
// them wait for that.
void PresentationDetailsViewController::viewDidLoad()
{
    m_loginObserver = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
                              [this](const QString& name) {
                                  if (name == loginNotification)
                                      refresh();
                              });
}

void PresentationDetailsViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // An empty parent type compares unequal, so it gets no buttons and no placeholders, like the
    // pre-recorder's form.
    const bool submitSheet = m_parentType == DetailsViewParentType::PostRecorderSubmit;
    if (submitSheet) {
        m_titleTextField->setPlaceholderText(tr("<Required>"));
        m_presenterTextField->setPlaceholderText(tr("<Required>"));
    } else {
        paintBackground(this, TavrinColors::secondaryViewBackground());
    }
    paintBackground(m_titleBarView, TavrinColors::secondaryViewTitleBar());
    m_buttons->setVisible(submitSheet);
    // Texts are loaded here and not in refresh, so a login while the form is open leaves typed
    // text alone.
    updateTextFields();
    m_postRecorderSubmitMessage->setVisible(portableMode());
    if (portableMode())
        m_postRecorderSubmitMessage->setText(tr("Enter a title for the presentation"));
    refresh();
    if (submitSheet)
        fitSheetToShownRows();
}

// A sheet opens at the size of every row; once refresh has hidden the rows this
// presentation has no use for, it shrinks to the rest, wide enough for the menus' texts.
void PresentationDetailsViewController::fitSheetToShownRows()
{
    setMinimumWidth(420);
    // Zero delay puts the resize off until control is back in the event loop, after viewWillAppear
    // has finished its changes.
    QTimer::singleShot(0, window(), &QWidget::adjustSize);
}

// A null string leaves its field as it is; an empty but non-null one clears it.
void PresentationDetailsViewController::updateTextFields()
{
    if (!m_presentation->title().isNull())
        m_titleTextField->setText(m_presentation->title());
    if (!m_presentation->presentationDescription().isNull())
        m_descriptionTextField->setText(m_presentation->presentationDescription());
    if (!m_presentation->presenterName().isNull())
        m_presenterTextField->setText(m_presentation->presenterName());
}

// The order matters: the folder and caption steps read the flag, and the menus must be filled
// before an entry can be selected. updateProfilesView can also set the profile id, which
// updateSelectedProfiles then looks up; for a guest that selects the default profile's entry.
void PresentationDetailsViewController::refresh()
{
    m_showFoldersAndCaptions = foldersAndCaptionsAreShown();
    updateProfilesView();
    updateFolderDropdown();
    updateCaptionDropdown();
    updateSelectedProfiles();
    updateSelectedFolders();
    updateCaptionOption();
}

// The parent type's raw value doubles as the height of an optional row. Without a type there is
// none, so callers must check before using it.
std::optional<double> PresentationDetailsViewController::rowHeight() const
{
    if (!m_parentType)
        return std::nullopt;
    return rawValue(*m_parentType);
}

// The fixed height also becomes the maximum height, which the header's height getters report.
// Hiding a row of height zero keeps the layout from adding spacing for it.
void PresentationDetailsViewController::setRowHeight(QWidget* row, double height)
{
    row->setFixedHeight(int(height));
    row->setVisible(height > 0);
}

bool PresentationDetailsViewController::presenterFieldRefusesFocus() const
{
    return m_presenterTextField->focusPolicy() == Qt::NoFocus;
}

// Both rows start collapsed and at most one opens again: the presenter's name in portable mode,
// the profile menu otherwise.
void PresentationDetailsViewController::updateProfilesView()
{
    setRowHeight(m_profileContainer, 0);
    setRowHeight(m_presenterContainer, 0);
    if (rowHeight() && portableMode()) {
        setRowHeight(m_presenterContainer, *rowHeight());
        m_presenterTextField->setFocusPolicy(Qt::StrongFocus);
    } else {
        m_presenterTextField->setFocusPolicy(Qt::NoFocus);
    }
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    if (!presenter)
        return;
    const QList<Profile> profiles = presenter->profiles();
    // A single profile leaves no choice: its id is stored at once, the row stays collapsed and the
    // menu is not filled.
    if (profiles.size() == 1) {
        m_presentation->setProfileId(profiles.front().profileId());
        return;
    }
    if (rowHeight() && !profiles.isEmpty() && !portableMode())
        setRowHeight(m_profileContainer, *rowHeight());
    m_profileSelector->clear();
    // The prompt carries no data, which is how profileSelected tells it from a real choice.
    m_profileSelector->addItem(tr("Select a profile..."));
    for (const Profile& profile : profiles)
        m_profileSelector->addItem(profile.title(), QVariant::fromValue(std::make_shared<Profile>(profile)));
    const Profile defaultProfile = Profile::defaultProfile();
    m_profileSelector->addItem(defaultProfile.title(), QVariant::fromValue(std::make_shared<Profile>(defaultProfile)));
    if (presenter->isGuest())
        m_presentation->setProfileId(defaultProfile.profileId());
}

bool PresentationDetailsViewController::foldersAndCaptionsAreShown() const
{
    // Evaluated left to right: with nobody logged in the address source is not asked, which spares
    // a possible trip to the server.
    return LoginManager::shared().loggedInPresenter() && !m_loginAddressSource().isEmpty() && !portableMode();
}

void PresentationDetailsViewController::updateFolderDropdown()
{
    if (!rowHeight())
        return;
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    const TavrinFolderPtr root = presenter ? presenter->folders() : nullptr;
    const bool shown = m_showFoldersAndCaptions && root;
    setRowHeight(m_folderContainer, shown ? *rowHeight() : 0);
    if (!shown)
        return;
    m_folderSelector->clear();
    m_folderSelector->addItem(root->name(), QVariant::fromValue(root));
    addSubfolders(*root, 1);
}

// Adds each child directly followed by its own subfolders, with one hyphen per level: at depth 2 a
// folder Labs reads "-- Labs". The root, added by the caller, has no prefix.
void PresentationDetailsViewController::addSubfolders(const TavrinFolder& folder, int depth)
{
    const QString prefix = QString(depth, QLatin1Char('-')) + QLatin1Char(' ');
    for (const TavrinFolderPtr& child : folder.children()) {
        m_folderSelector->addItem(prefix + child->name(), QVariant::fromValue(child));
        addSubfolders(*child, depth + 1);
    }
}

void PresentationDetailsViewController::updateCaptionDropdown()
{
    if (rowHeight())
        setRowHeight(m_captionContainer, m_showFoldersAndCaptions ? *rowHeight() : 0);
    m_captionSelector->clear();
    // The text at positions 0 and 1 must match the enum value stored beside it, since
    // updateCaptionOption and captionSelected go by the stored value alone.
    m_captionSelector->addItem(CaptionTypes().value(0), QVariant::fromValue(TavrinCaptions::noCaptions));
    m_captionSelector->addItem(CaptionTypes().value(1), QVariant::fromValue(TavrinCaptions::generateCaptions));
}

void PresentationDetailsViewController::updateSelectedProfiles()
{
    const QString profileId = m_presentation->profileId();
    if (profileId.isNull())
        return;
    for (int index = 0; index < m_profileSelector->count(); ++index) {
        const auto profile = m_profileSelector->itemData(index).value<ProfileItem>();
        // The prompt's null pointer is skipped; if no entry matches, the selection is left as it
        // was.
        if (profile && profile->profileId() == profileId) {
            m_profileSelector->setCurrentIndex(index);
            return;
        }
    }
}

void PresentationDetailsViewController::updateSelectedFolders()
{
    const QString folderHash = m_presentation->folderHash();
    if (folderHash.isNull())
        return;
    for (int index = 0; index < m_folderSelector->count(); ++index) {
        const auto folder = m_folderSelector->itemData(index).value<TavrinFolderPtr>();
        if (folder && folder->folderHash() == folderHash) {
            m_folderSelector->setCurrentIndex(index);
            return;
        }
    }
}

void PresentationDetailsViewController::updateCaptionOption()
{
    for (int index = 0; index < m_captionSelector->count(); ++index) {
        if (qint64(m_captionSelector->itemData(index).value<TavrinCaptions>()) == m_presentation->captionOption()) {
            m_captionSelector->setCurrentIndex(index);
            return;
        }
    }
}

// The presenter's name is written only in portable mode; otherwise the one already in the
// presentation stays.
void PresentationDetailsViewController::updatePresentationData()
{
    m_presentation->setTitle(m_titleTextField->text());
    m_presentation->setPresentationDescription(m_descriptionTextField->text());
    if (portableMode())
        m_presentation->setPresenterName(m_presenterTextField->text());
}

void PresentationDetailsViewController::profileSelected()
{
    if (const auto profile = m_profileSelector->currentData().value<ProfileItem>())
        m_presentation->setProfileId(profile->profileId());
}

void PresentationDetailsViewController::folderSelected()
{
    if (const auto folder = m_folderSelector->currentData().value<TavrinFolderPtr>())
        m_presentation->setFolderHash(folder->folderHash());
}

void PresentationDetailsViewController::captionSelected()
{
    const QVariant item = m_captionSelector->currentData();
    // An enum has no null to test for, so the item's type is checked; with nothing selected this
    // fails and the option is kept.
    if (item.canConvert<TavrinCaptions>())
        m_presentation->setCaptionOption(qint64(item.value<TavrinCaptions>()));
}

void PresentationDetailsViewController::okPressed()
{
    const bool portable = portableMode();
    // Portable mode requires the title and the presenter's name, otherwise the title and a profile
    // are required. A failed check beeps and leaves the form open without calling m_completion.
    if ((m_presentation->profileId().isEmpty() && !portable) || m_titleTextField->text().isEmpty()
        || (portable && m_presenterTextField->text().isEmpty())) {
        QApplication::beep();
        return;
    }
    // Written before m_completion runs so that it finds the final texts, also when
    // m_updatePresentationOnTextChange is off.
    updatePresentationData();
    if (m_completion)
        m_completion(true);
    dismiss();
}

// Undoes nothing: menu choices, and texts copied while typing, stay in the presentation.
void PresentationDetailsViewController::cancelPressed()
{
    if (m_completion)
        m_completion(false);
    dismiss();
}

void PresentationDetailsViewController::controlTextDidChange()
{
    // All three are filtered before the copy, so the presentation receives filtered texts
    // whichever field was edited.
    filter(m_titleTextField);
    filter(m_descriptionTextField);
    filter(m_presenterTextField);
    if (m_updatePresentationOnTextChange)
        updatePresentationData();
}

QString PresentationDetailsViewController::filterInvalidCharacters(const QString& text)
{
    QString result = text;
    // Each character is replaced by itself, so a carriage return plus line feed ends as two line
    // feeds.
    for (const char32_t newline : {U'\u000B', U'\u000C', U'\u000D', U'\u0085', U'\u2028', U'\u2029'})
        result.replace(QChar(newline), QChar(u'\n'));
    return result;
}

void PresentationDetailsViewController::filter(QLineEdit* field)
{
    const QString filtered = filterInvalidCharacters(field->text());
    // setText moves the cursor to the end, so it is called only when something was replaced.
    if (filtered != field->text())
        field->setText(filtered);
}
