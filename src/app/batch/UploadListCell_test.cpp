/*
 * Drives a real row with key events and clicks and checks what its child widgets, found by object
 * name, then show. The fixture binds an item and lets the event loop run, because the row redraws
 * itself from a queued call. A recording delegate keeps what the buttons passed on. Items are
 * built by hand in the state each test needs, so no import takes place.
 */
#include "UploadListCell.h"

#include "MediaImporter.h"
#include "TavrinVideoFile.h"
#include "TestApplication.h"
#include "UploadListItemPresentationDelegate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QKeyEvent>

namespace {

// Typed or pasted text arrives at the field as one key event.
void type(QLineEdit* field, const QString& text, int key = 0)
{
    // Key 0 with a text inserts it in one piece, which tests the cut on a long paste; Backspace
    // and Return are sent as a key with no text.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// Calls are kept in lists rather than as flags, so a test can tell one call from two and compare
// the very item that was passed.
class RecordingDelegate : public UploadListItemPresentationDelegate {
public:
    void uploadPresentation(const TavrinPresentationPtr& presentation) override { uploaded.push_back(presentation); }
    void removeUploadListItem(const UploadListItemPtr& item) override { removed.push_back(item); }
    void editTitleAndDescription(const UploadListItemPtr& item) override { edited.push_back(item); }

    std::vector<TavrinPresentationPtr> uploaded;
    std::vector<UploadListItemPtr> removed;
    std::vector<UploadListItemPtr> edited;
};

class UploadListCellTest : public ::testing::Test {
protected:
    // Widgets cannot be made before the application object, and the suite's set-up runs before the
    // fixture constructs its cell.
    static void SetUpTestSuite() { testApplication(); }
    void SetUp() override
    {
        m_cell.setDelegate(&m_delegate);
        // isVisible is false for each child of a window that is not shown, so the visibility
        // checks need this.
        m_cell.show();
    }

    // A prepared video of the given length, as the importer leaves it.
    static UploadListItemPtr completedVideo(quint64 milliseconds)
    {
        const TavrinPresentationPtr presentation =
            TavrinPresentation::tavrinPresentationWithTitle("Lecture", "", "-1", "Ada");
        presentation->setIsBatchUpload(true);
        presentation->setFileName("/home/ada/Lecture.mp4");
        // The end trim lies at the full length, so the trimmed duration equals the given one.
        presentation->setEndTrimTime(milliseconds);
        presentation->insertFile(
            TavrinVideoFile::create("/nowhere/temp_1.mp4", TavrinFileTypeScreen, 0, QSizeF(640, 360), milliseconds), 0);
        const UploadListItemPtr item = UploadListItem::importedFile("/home/ada/Lecture.mp4");
        item->setPresentation(presentation);
        item->setState(UploadListItemState::completed);
        return item;
    }

    void show(const UploadListItemPtr& item)
    {
        m_cell.setUploadListItem(item);
        // setUploadListItem only queues the redraw; without this the checks would see the row as
        // it was before.
        QCoreApplication::processEvents();
    }
    template <typename Widget> Widget* find(const char* name) { return m_cell.findChild<Widget*>(name); }
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }

    // The delegate is declared before the cell and therefore destroyed after it, as the cell holds
    // only a plain pointer to it.
    RecordingDelegate m_delegate;
    UploadListCell m_cell;
};

TEST_F(UploadListCellTest, FieldsAreCutAtWholeCharacters)
{
    const UploadListItemPtr item = completedVideo(65000);
    show(item);
    struct Case { const char* field; QString unit; int limit; };
    // Both units are one character to a reader but several to QString: the accented letter takes
    // two UTF-16 units, the flag four. Fifty flags are thus 200 units, and a cut by units would
    // keep only twelve and a half.
    const QString combining = QStringLiteral("e\u0301");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    for (const Case& c : { Case { "presentationTitle", combining, 50 }, Case { "presentationTitle", flag, 50 },
                           Case { "presentationDescription", combining, 197 },
                           Case { "presentationDescription", flag, 197 } }) {
        QLineEdit* edit = field(c.field);
        // clear() does not count as typing, so it leaves the presentation and the temporary title
        // alone between the cases.
        edit->clear();
        edit->setFocus();
        type(edit, c.unit.repeated(c.limit + 10));
        EXPECT_EQ(edit->text(), c.unit.repeated(c.limit)) << c.field;
    }
    // The flag case comes last for either field, so flags are what the presentation must hold in
    // the end.
    EXPECT_EQ(item->presentation()->title(), flag.repeated(50));
    EXPECT_EQ(item->presentation()->presentationDescription(), flag.repeated(197));
}

TEST_F(UploadListCellTest, EmptiedTitleComesBack)
{
    const UploadListItemPtr item = completedVideo(65000);
    show(item);
    QLineEdit* title = field("presentationTitle");
    title->setFocus();
    title->selectAll();
    type(title, {}, Qt::Key_Backspace);
    // The empty title must not reach the presentation even while the field is empty; Return then
    // ends the edit and brings the text back.
    EXPECT_EQ(item->presentation()->title(), "Lecture");
    type(title, {}, Qt::Key_Return);
    EXPECT_EQ(title->text(), "Lecture");
}

TEST_F(UploadListCellTest, CompletedVideoShowsItsTrimmedLength)
{
    show(completedVideo(65000));
    // 65000 ms are 65 seconds, one minute and five.
    EXPECT_EQ(find<QLabel>("presentationDuration")->text(), "00:01:05");
    EXPECT_TRUE(find<QLabel>("presentationDuration")->isVisible());
    EXPECT_EQ(find<QLabel>("presentationFilename")->text(), "Lecture.mp4");
    EXPECT_FALSE(find<QLabel>("statusLabel")->isVisible());
    EXPECT_FALSE(find<QWidget>("presentationPresenter")->isVisible());
}

TEST_F(UploadListCellTest, ImageShowsNoLength)
{
    show(completedVideo(0));
    EXPECT_FALSE(find<QLabel>("presentationDuration")->isVisible());
    EXPECT_TRUE(find<QPushButton>("submitButton")->isVisible());
}

TEST_F(UploadListCellTest, FailedRowShowsTheImportersOwnMessage)
{
    struct Case { std::optional<TavrinError> error; QString text; };
    for (const Case& c : {
             // The first error has no description, so its text must come from the importer's key;
             // if that lookup failed, the row would say "The operation could not be completed."
             Case { TavrinError("", 0, { { MediaImporter::importErrorMessageKey, "Unable to process video" } }),
                    "Unable to process video" },
             Case { TavrinError("", 0, { { TavrinLocalizedDescriptionKey, "[hvc1] is not an accepted codec." } }),
                    "[hvc1] is not an accepted codec." },
             Case { std::nullopt, "Unable to process video" } }) {
        const UploadListItemPtr item = UploadListItem::importedFile("/home/ada/clip.mov");
        item->setError(c.error);
        item->setState(UploadListItemState::failed);
        show(item);
        EXPECT_EQ(find<QLabel>("statusLabel")->text(), c.text);
        EXPECT_TRUE(find<QLabel>("statusLabel")->isVisible());
        EXPECT_EQ(find<QLabel>("presentationFilename")->text(), "clip.mov");
        for (const char* hidden : { "editButton", "submitButton", "presentationDuration", "presentationDetailsView" })
            EXPECT_FALSE(find<QWidget>(hidden)->isVisible()) << hidden;
    }
}

TEST_F(UploadListCellTest, PreparingRowSpinsAndOffersNoSubmit)
{
    const UploadListItemPtr item = UploadListItem::importedFile("/home/ada/clip.mov");
    item->setState(UploadListItemState::processing);
    show(item);
    EXPECT_EQ(find<QLabel>("statusLabel")->text(), "Preparing media for upload");
    ASSERT_TRUE(find<QLabel>("presentationThumbnail")->movie());
    // A movie object exists even if its file cannot be read; isValid shows that the spinner
    // resource was found and has a known format.
    EXPECT_TRUE(find<QLabel>("presentationThumbnail")->movie()->isValid());
    EXPECT_FALSE(find<QWidget>("submitButton")->isVisible());
}

TEST_F(UploadListCellTest, ButtonsAskTheListWithTheRowsItem)
{
    const UploadListItemPtr item = completedVideo(65000);
    show(item);
    QLineEdit* title = field("presentationTitle");
    title->setFocus();
    title->selectAll();
    // Submit is clicked with the title still in the field, so the delegate must already see
    // "Renamed" in the presentation.
    type(title, "Renamed");
    find<QPushButton>("submitButton")->click();
    find<QPushButton>("editButton")->click();
    find<QPushButton>("removeButton")->click();
    ASSERT_EQ(m_delegate.uploaded.size(), 1u);
    EXPECT_EQ(m_delegate.uploaded[0], item->presentation());
    EXPECT_EQ(m_delegate.uploaded[0]->title(), "Renamed");
    EXPECT_EQ(m_delegate.edited, std::vector<UploadListItemPtr>({ item }));
    EXPECT_EQ(m_delegate.removed, std::vector<UploadListItemPtr>({ item }));
}

TEST_F(UploadListCellTest, ItemChangesRedrawTheRowUntilItIsGone)
{
    const UploadListItemPtr item = UploadListItem::importedFile("/home/ada/clip.mov");
    show(item);
    item->setState(UploadListItemState::failed);
    // setState only stores the value; the row learns of it through this call and redraws when the
    // events are processed.
    item->attributeChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLabel>("statusLabel")->text(), "Unable to process video");
    {
        // The second row takes the item over from the first, so its destructor finds itself as the
        // delegate and clears it. The redraw it had queued is dropped along with it.
        UploadListCell other;
        other.setUploadListItem(item);
    }
    EXPECT_EQ(item->delegate(), nullptr);
    // With no delegate left this must simply do nothing.
    item->attributeChanged();
}

} // namespace
