/*
 * Draws one entry of the upload list and writes the presenter's edits straight into its
 * presentation. Binding an item makes the row its delegate; a change of the item then queues a
 * redraw, which first fits the widgets to the state and afterwards fills them from the
 * presentation. Typed text is cut to its limit before it is stored. A title takes a detour through
 * a temporary copy, so that an emptied field can get the old title back. The buttons only pass the
 * item or its presentation on to the list's delegate.
 */
#include "UploadListCell.h"

#include "ElapsedTimeFormatter.h"
#include "MediaImporter.h"
#include "RevulyticsHelper.h"
#include "TavrinFile.h"
#include "USBRecorderManager.h"
#include "UploadListItemPresentationDelegate.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The first characters as people count them: a letter with its accents, or
// a flag, is one.
QString cut(const QString& text, int limit)
{
    // The finder gives -1 once it is asked to go past the end, which means the text is short
    // enough. With limit 2, "abcd" stops at 2 and becomes "ab"; with limit 5, "abc" runs through
    // 1, 2, 3 to -1 and is returned whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit && end != -1; ++count)
        end = finder.toNextBoundary();
    return end == -1 ? text : text.left(end);
}

// Keeps the cursor where it was when a cut text is written back.
void writeBack(QLineEdit* field, const QString& text)
{
    // Even setting an equal text would drop the selection and the undo history, so ordinary typing
    // below the limit must not get past here.
    if (field->text() == text)
        return;
    // The cut may have removed the place where the cursor stood: at 60 in a text cut to 50 it goes
    // to 50, while at 10 it stays at 10.
    const int cursor = std::min(field->cursorPosition(), int(text.size()));
    field->setText(text);
    field->setCursorPosition(cursor);
}

QLineEdit* newField(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(placeholder);
    field->setPlaceholderText(placeholder);
    return field;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

} // namespace

UploadListCell::UploadListCell(QWidget* parent)
    : QWidget(parent)
{
    // Resources compiled into a static library are not registered by themselves, and showPreparing
    // loads its spinner from a resource path.
    Q_INIT_RESOURCE(batch);
    // The widget pointers have no value until this has run, so it must come before the lines that
    // use or connect them.
    setupUi();
    m_submitButton->setEnabled(uploaderAllowsSubmit());
    connect(m_submitButton, &QPushButton::clicked, this, &UploadListCell::uploadPresentation);
    connect(m_removeButton, &QPushButton::clicked, this, &UploadListCell::removePresentation);
    connect(m_editButton, &QPushButton::clicked, this, &UploadListCell::editTitleAndDescription);
    // textEdited reports only what the user types, not setText, so neither a redraw nor writeBack
    // calls these handlers again.
    connect(m_presentationTitle, &QLineEdit::textEdited, this, &UploadListCell::titleDidChange);
    // Return or leaving the field ends the edit, which is the moment an empty title is replaced by
    // the stored one.
    connect(m_presentationTitle, &QLineEdit::editingFinished, this, &UploadListCell::validateTempTitle);
    connect(m_presentationDescription, &QLineEdit::textEdited, this, &UploadListCell::descriptionDidChange);
    connect(m_presentationPresenter, &QLineEdit::textEdited, this, &UploadListCell::presenterDidChange);
}

UploadListCell::~UploadListCell()
{
    // The item holds a plain pointer to its row and may outlive it. It is cleared only if it still
    // points here, because another row may have taken the item over in the meantime.
    if (m_uploadListItem && m_uploadListItem->delegate() == this)
        m_uploadListItem->setDelegate(nullptr);
}

void UploadListCell::setupUi()
{
    m_presentationThumbnail = new QLabel(this);
    m_presentationThumbnail->setObjectName("presentationThumbnail");
    m_presentationThumbnail->setFixedSize(130, 98);
    m_presentationThumbnail->setAlignment(Qt::AlignCenter);

    m_presentationDetailsView = new QWidget(this);
    m_presentationDetailsView->setObjectName("presentationDetailsView");
    m_presentationTitle = newField(m_presentationDetailsView, "presentationTitle", tr("Title"));
    m_presentationDescription = newField(m_presentationDetailsView, "presentationDescription", tr("Description"));
    // The presenter field sits in a widget of its own so that configure can hide it without
    // touching title and description.
    m_presenterRow = new QWidget(m_presentationDetailsView);
    m_presentationPresenter = newField(m_presenterRow, "presentationPresenter", tr("Presenter"));
    auto* presenterLayout = new QHBoxLayout(m_presenterRow);
    presenterLayout->setContentsMargins(0, 0, 0, 0);
    presenterLayout->addWidget(m_presentationPresenter);
    auto* details = new QVBoxLayout(m_presentationDetailsView);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(m_presentationTitle);
    details->addWidget(m_presentationDescription);
    details->addWidget(m_presenterRow);

    m_presentationFilename = new QLabel(this);
    m_presentationFilename->setObjectName("presentationFilename");
    m_presentationDuration = new QLabel(this);
    m_presentationDuration->setObjectName("presentationDuration");
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName("statusLabel");
    m_statusLabel->setWordWrap(true);
    auto* facts = new QHBoxLayout;
    facts->addWidget(m_presentationFilename, 1);
    facts->addWidget(m_presentationDuration);

    auto* middle = new QVBoxLayout;
    middle->addWidget(m_presentationDetailsView);
    middle->addWidget(m_statusLabel);
    middle->addLayout(facts);

    m_submitButton = newButton(this, "submitButton", tr("Submit"));
    m_editButton = newButton(this, "editButton", tr("Edit"));
    m_removeButton = newButton(this, "removeButton", tr("Remove"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_submitButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_presentationThumbnail, 0, Qt::AlignTop);
    row->addLayout(middle, 1);
    row->addLayout(buttons);
}

void UploadListCell::setUploadListItem(const UploadListItemPtr& item)
{
    // The old item is let go before the new one is taken. In this order binding the same item
    // again also works: its delegate is cleared here and set again below.
    if (m_uploadListItem && m_uploadListItem->delegate() == this)
        m_uploadListItem->setDelegate(nullptr);
    m_uploadListItem = item;
    // A title still being edited belongs to the old item; kept, it would be written into the new
    // item's presentation by validateTempTitle.
    m_temporaryPresentationTitle.reset();
    if (item)
        item->setDelegate(this);
    // The redraw is only queued, so the row shows the new item after the event loop has run. With
    // a null item the queued call returns early and the widgets stay as they are.
    uploadListItemAttributeChanged();
}

bool UploadListCell::uploaderAllowsSubmit()
{
    const USBRecorderManager& manager = USBRecorderManager::shared();
    // Outside portable mode the answer is yes without a look at the uploader; in portable mode the
    // team IDs must match and both of the uploader's files must be there.
    return !manager.USBMode()
        || (manager.doTeamIDsMatch() && manager.uploaderExecutableExists() && manager.uploaderDaemonPlistExists());
}

void UploadListCell::uploadListItemAttributeChanged()
{
    // A change may be told from any thread; the row is drawn on the main one,
    // and not at all once it is gone.
    QTimer::singleShot(0, this, [this] {
        // The item is read when the queued call runs, not when it was queued, so a row bound to
        // another item in between draws the new one.
        if (!m_uploadListItem)
            return;
        // The state goes first: configure shows the duration label for every completed item, and
        // setUpOutlets then hides it again for one without a length. The other way round an image
        // would show an empty duration.
        configure(m_uploadListItem->state());
        if (m_uploadListItem->presentation())
            setUpOutlets(m_uploadListItem->presentation());
    });
}

void UploadListCell::configure(UploadListItemState state)
{
    // The answer is asked for again at each redraw, since the uploader's files may come or go
    // while the row exists.
    m_submitButton->setEnabled(uploaderAllowsSubmit());
    const TavrinPresentationPtr presentation = m_uploadListItem ? m_uploadListItem->presentation() : nullptr;
    // Only a saved recording without a profile asks who presents it.
    if (presentation)
        m_presenterRow->setVisible(!presentation->isBatchUpload() && presentation->profileId().isEmpty());
    // showFailure turns the text red, and a row that is later bound to another item must not keep
    // that colour.
    m_statusLabel->setStyleSheet("color: black");
    const bool completed = state == UploadListItemState::completed;
    m_presentationDetailsView->setVisible(completed);
    m_presentationDuration->setVisible(completed);
    m_submitButton->setVisible(completed);
    // Edit is offered during preparation as well and goes away only on failure, whereas Submit
    // needs a completed item.
    m_editButton->setVisible(state != UploadListItemState::failed);
    m_statusLabel->setVisible(!completed);
    if (state == UploadListItemState::failed)
        showFailure();
    else if (!completed)
        showPreparing();
}

void UploadListCell::showFailure()
{
    // Setting a pixmap makes the label drop its movie, so the spinner disappears here and
    // showPreparing will find no movie if it runs later.
    m_presentationThumbnail->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    m_statusLabel->setText(failureText());
    m_statusLabel->setStyleSheet("color: red");
    // A failed import may have no presentation to name the file, so the name comes from the source
    // path.
    if (m_uploadListItem && m_uploadListItem->sourceURL())
        showFileName(*m_uploadListItem->sourceURL());
}

void UploadListCell::showPreparing()
{
    // Each change during preparation redraws the row; a spinner already in place is kept, or the
    // animation would jump back to its start every time.
    if (!m_presentationThumbnail->movie()) {
        auto* spinner = new QMovie(":/spinner.gif", {}, m_presentationThumbnail);
        m_presentationThumbnail->setMovie(spinner);
        spinner->start();
    }
    m_statusLabel->setText(tr("Preparing media for upload"));
}

QString UploadListCell::failureText() const
{
    // The text is looked for in steps: no error at all gives a fixed sentence, then the
    // description counts, then the importer's message, and if both are empty a general sentence.
    const std::optional<TavrinError> error = m_uploadListItem ? m_uploadListItem->error() : std::nullopt;
    if (!error)
        return tr("Unable to process video");
    // Most import failures carry their message under a key of their own
    // rather than as a description; the person should read it either way.
    if (!error->localizedDescription().isEmpty())
        return error->localizedDescription();
    const QString importMessage = error->userInfo().value(MediaImporter::importErrorMessageKey).toString();
    return importMessage.isEmpty() ? tr("The operation could not be completed.") : importMessage;
}

void UploadListCell::setUpOutlets(const TavrinPresentationPtr& presentation)
{
    m_presentationTitle->setText(presentation->title());
    m_presentationDescription->setText(presentation->presentationDescription());
    if (!presentation->presenterName().isEmpty())
        m_presentationPresenter->setText(presentation->presenterName());
    if (!presentation->fileName().isEmpty())
        showFileName(presentation->fileName());
    // The whole length decides whether a duration is shown, but the text gives the trimmed one:
    // 65000 ms without any trimming reads 00:01:05, and 0, as for an image, hides the label.
    if (presentation->durationInMilliseconds() != 0)
        m_presentationDuration->setText(
            ElapsedTimeFormatter::stringFromTimeInterval(presentation->durationInSecondsWithTrimming()));
    else
        m_presentationDuration->hide();
    if (const TavrinFilePtr thumbnail = presentation->thumbnailFile())
        m_presentationThumbnail->setPixmap(QPixmap(thumbnail->path()));
}

void UploadListCell::showFileName(const QString& path)
{
    m_presentationFilename->setText(QFileInfo(path).fileName());
}

void UploadListCell::uploadPresentation()
{
    // A click need not end the edit of the title field, so the pending title is settled here
    // before the delegate receives the presentation.
    validateTempTitle();
    if (m_delegate)
        m_delegate->uploadPresentation(m_uploadListItem ? m_uploadListItem->presentation() : nullptr);
}

void UploadListCell::removePresentation()
{
    if (m_delegate)
        m_delegate->removeUploadListItem(m_uploadListItem);
}

void UploadListCell::editTitleAndDescription()
{
    RevulyticsHelper::shared().trackEvent(RevulyticsHelper::Category::BatchUpload, "Edit Pressed", {});
    if (m_delegate)
        m_delegate->editTitleAndDescription(m_uploadListItem);
}

void UploadListCell::titleDidChange()
{
    // The field is cut first and then read back, so a pasted title of 60 characters is stored with
    // the same 50 that the field shows.
    writeBack(m_presentationTitle, cut(m_presentationTitle->text(), titleLimit));
    m_temporaryPresentationTitle = m_presentationTitle->text();
    const TavrinPresentationPtr presentation = m_uploadListItem ? m_uploadListItem->presentation() : nullptr;
    // An empty title stays in the temporary copy only; the presentation keeps its last title that
    // was not empty, which validateTempTitle can then bring back.
    if (presentation && !m_temporaryPresentationTitle->isEmpty())
        presentation->setTitle(*m_temporaryPresentationTitle);
}

void UploadListCell::descriptionDidChange()
{
    // Unlike the title, a description may be emptied, so it needs no temporary copy and is stored
    // at once.
    writeBack(m_presentationDescription, cut(m_presentationDescription->text(), descriptionLimit));
    if (m_uploadListItem && m_uploadListItem->presentation())
        m_uploadListItem->presentation()->setPresentationDescription(m_presentationDescription->text());
}

void UploadListCell::presenterDidChange()
{
    if (m_uploadListItem && m_uploadListItem->presentation())
        m_uploadListItem->presentation()->setPresenterName(m_presentationPresenter->text());
}

void UploadListCell::validateTempTitle()
{
    const TavrinPresentationPtr presentation = m_uploadListItem ? m_uploadListItem->presentation() : nullptr;
    // No temporary title means nothing was typed since the last call, so calling this on both the
    // end of an edit and Submit does no harm.
    if (!m_temporaryPresentationTitle || !presentation)
        return;
    if (!m_temporaryPresentationTitle->isEmpty())
        presentation->setTitle(*m_temporaryPresentationTitle);
    m_temporaryPresentationTitle.reset();
    // With "Lecture" deleted the temporary title is "", nothing is stored, and this line puts
    // "Lecture" back into the field.
    m_presentationTitle->setText(presentation->title());
}
