/*
 * Drives the batch upload list through its own buttons, drag events and dialogs, and checks the
 * rows, the files left in the importing folder and what was handed over for sending. The media
 * files are made once for the suite with ffmpeg, while each test gets a new list and a new root
 * folder. ScriptedSubmission takes the uploader's place and notes its calls in a static list that
 * SetUp empties. Preparation, sheets and answers come in through the event loop, so a test starts
 * something, runs processEventsUntil for the condition it needs, and then checks. The logged-in
 * presenter is shared by the whole process and is reset before and after each test.
 */
#include "UploadListViewController.h"

#include "FilePaths.h"
#include "LoginManager.h"
#include "LoginViewController.h"
#include "NotificationCenter.h"
#include "MediaImporter.h"
#include "PresentationDetailsViewController.h"
#include "ProfileSelectorViewController.h"
#include "ProgressIndicator.h"
#include "ProgressViewController.h"
#include "Sheet.h"
#include "TavrinAlert.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// Answers each hand-over at once, refusing the titles it was told to.
class ScriptedSubmission : public PresentationSubmissionProtocol {
public:
    explicit ScriptedSubmission(QStringList refused) : m_refused(std::move(refused)) {}
    bool submitUsageData(const QString&, std::optional<TavrinError>*) override { return true; }
    void uploadPresentation(TavrinPresentation& presentation, const Presenter&, bool needsMove,
                            Completion completion) override
    {
        {
            const std::lock_guard lock(mutex);
            // Builds title, an optional "+move", then "@" and the profile id. Title "one" sent to
            // profile 7 without a move is noted as "one@7", so the expected lists in the tests
            // also check that no move was asked for.
            handedOver << presentation.title() + (needsMove ? "+move" : "") + "@" + presentation.profileId();
        }
        // The completion runs before this call returns, but after the lock's block has ended. Were
        // the lock still held, a completion that handed over the next presentation on the same
        // thread would block on this non-recursive mutex.
        if (m_refused.contains(presentation.title()))
            completion(false, TavrinError("TavrinUploader", 3, { { TavrinLocalizedDescriptionKey, "Refused" } }));
        else
            completion(true, std::nullopt);
    }

    // Static, because the factory makes a new object for each request and gives it away as a
    // unique_ptr, leaving the test no instance to ask. Tests take this lock too before they read
    // or clear the record.
    static inline std::mutex mutex;
    // Kept in the order of the calls. The tests compare it as a whole list, so a changed order
    // fails as much as a missing entry.
    static inline QStringList handedOver;

private:
    // Matched against the whole title, not the file name: "two" refuses the presentation imported
    // from two.mp4.
    QStringList m_refused;
};

// Members are destroyed in reverse order, so the list goes first and the root folder its files
// live under is deleted after it. m_list is built before SetUp runs, which is why its factory is
// replaced there and not in a constructor.
class UploadListViewControllerTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture object exists. The application has to come first, since
    // each fixture holds a widget and Qt allows none without a QApplication. The ffmpeg program
    // must be on the path, with libx264 built in.
    static void SetUpTestSuite()
    {
        testApplication();
        media_ = new QTemporaryDir;
        h264("one.mp4");
        h264("two.mp4");
        h264("three.MOV");
        // The file the codec test is expected to rule out: an accepted extension, but MPEG-4 Part
        // 2 video where the others have H.264.
        movie("Movie.mp4", { "-c:v", "mpeg4" });
        // The same bytes as Movie.mp4 under another name. The import test expects Movie.mp4 to be
        // turned away and this one to be kept, so the two must stay copies for that difference to
        // rest on the name.
        QFile::copy(media_->filePath("Movie.mp4"), media_->filePath("clip.mp4"));
        // Valid H.264 content whose extension is in neither of the accepted spellings, mp4 and
        // MP4, so only the extension can be the reason for leaving it out.
        QFile::copy(media_->filePath("one.mp4"), media_->filePath("mixed.Mp4"));
        ffmpeg({ "-f", "lavfi", "-i", "color=c=green:s=320x240", "-frames:v", "1", media_->filePath("board.png") });
        // An accepted extension over plain text: it gets past the import and becomes a row, and
        // then its preparation fails. That is how the tests come by a failed item.
        QFile text(media_->filePath("broken.mp4"));
        text.open(QIODevice::WriteOnly);
        text.write("not a movie\n");
    }
    static void TearDownTestSuite()
    {
        delete media_;
        media_ = nullptr;
    }
    void SetUp() override
    {
        // Each test has a root of its own, as several checks compare the complete content of the
        // importing folder and would trip over another test's files.
        qputenv("HALVORN_ROOT", m_root.path().toUtf8());
        LoginManager::shared().setLoggedInPresenter(nullptr);
        // m_refused is read when the list asks for a submission, not here, so a test may fill it
        // at any time before it presses Submit.
        m_list.setSubmissionFactory([this] { return std::make_unique<ScriptedSubmission>(m_refused); });
        m_list.show();
        const std::lock_guard lock(ScriptedSubmission::mutex);
        ScriptedSubmission::handedOver.clear();
    }
    void TearDown() override { LoginManager::shared().setLoggedInPresenter(nullptr); }

    static void ffmpeg(const QStringList& arguments)
    {
        // ASSERT_EQ returns without a value when it fails, so this helper and importAndWait must
        // return void. The -y lets ffmpeg overwrite a file without asking, which would otherwise
        // wait for an answer.
        ASSERT_EQ(QProcess::execute("ffmpeg", QStringList { "-v", "error", "-y" } + arguments), 0);
    }
    static void movie(const QString& name, const QStringList& codec)
    {
        // One second of plain red at ten frames a second, small enough to encode quickly. ffmpeg
        // applies options to the next file named, so the codec arguments have to stand after the
        // input and before the output.
        ffmpeg(QStringList { "-f", "lavfi", "-i", "color=c=red:s=320x180:r=10:d=1" } + codec
               + QStringList { media_->filePath(name) });
    }
    static void h264(const QString& name) { movie(name, { "-c:v", "libx264", "-preset", "ultrafast" }); }
    static QUrl url(const QString& name) { return QUrl::fromLocalFile(media_->filePath(name)); }

    static PresenterPtr presenterWith(const QList<Profile>& profiles)
    {
        return Presenter::create("ada", "Ada Lovelace", "ada@example.com", "code", profiles);
    }
    static Profile profile(const QString& id, const char* videos, const char* images)
    {
        // The constructor is given images before videos, the reverse of this helper's parameters.
        // Both are the strings "True" and "False", so a swapped pair would still compile:
        // profile("7", "True", "False") is the video-only one.
        return Profile(id, "Profile " + id, "", images, videos);
    }

    // Imports and waits until every row is prepared.
    void importAndWait(const QList<QUrl>& urls, size_t rows) { importAndWait(m_list, urls, rows); }
    // A failed row counts as settled, so files that can't be prepared may be part of the batch.
    // The row count must match exactly; too many rows run into the 30-second limit just as too few
    // do. Called with no URLs, it waits for an import that something else has started, such as a
    // drop or the file dialog.
    static void importAndWait(UploadListViewController& list, const QList<QUrl>& urls, size_t rows)
    {
        list.importVideo(urls);
        ASSERT_TRUE(processEventsUntil([&] {
            const auto& items = list.uploadListItems();
            return items.size() == rows && std::all_of(items.begin(), items.end(), [](const UploadListItemPtr& item) {
                       return item->state() == UploadListItemState::completed
                           || item->state() == UploadListItemState::failed;
                   });
        }, 30000));
    }
    QStringList sources() const
    {
        // File names in row order. An item without a source URL still adds an entry, so the
        // positions here match those in uploadListItems().
        QStringList names;
        for (const UploadListItemPtr& item : m_list.uploadListItems())
            names << QFileInfo(item->sourceURL().value_or("")).fileName();
        return names;
    }
    static QStringList importing()
    {
        // Sorted by name, QDir's default, so a list compared with it must be sorted as well. A
        // folder that doesn't exist gives an empty list too, so an empty result does not show that
        // anything was ever copied there.
        return QDir(FilePaths::importingDirectory()).entryList(QDir::Files);
    }
    // Each count the progress sheet shows, as "value/maximum", from the sheet
    // the press that started the submission has just opened.
    std::shared_ptr<QStringList> followProgress()
    {
        // Shared between the caller and the slot, so the counts can still be read after the sheet
        // and its indicator are gone. The connection itself ends with the indicator.
        auto counts = std::make_shared<QStringList>();
        // Has to be called straight after the click, before the event loop runs again. Otherwise
        // the first answers could arrive unrecorded, or the sheet could already have closed.
        auto* progress = m_list.window()->findChild<ProgressViewController*>();
        EXPECT_NE(progress, nullptr);
        if (!progress)
            return counts;
        ProgressIndicator* indicator = progress->progressIndicator();
        // The signal only says that something changed; the text is made from the indicator's own
        // value and maximum. The first of three answers reads "1/3".
        QObject::connect(indicator, &QProgressBar::valueChanged, indicator, [counts, indicator] {
            *counts << QStringLiteral("%1/%2").arg(indicator->doubleValue()).arg(indicator->maxValue());
        });
        return counts;
    }
    int visibleSheets() const
    {
        // A closed sheet can remain a child of the window until it is deleted, so visibility is
        // what counts here and not mere presence.
        const auto sheets = m_list.window()->findChildren<Sheet*>();
        return int(std::count_if(sheets.begin(), sheets.end(), [](const Sheet* sheet) { return sheet->isVisible(); }));
    }

    static QTemporaryDir* media_;
    QTemporaryDir m_root;
    QStringList m_refused;
    UploadListViewController m_list;
};

QTemporaryDir* UploadListViewControllerTest::media_ = nullptr;

TEST_F(UploadListViewControllerTest, ImportKeepsOnlyAcceptableFilesOnce)
{
    // Seven URLs make three rows: the second one.mp4 is a duplicate, Movie.mp4 fails the codec
    // test, mixed.Mp4 has the wrong extension, and board.png is an image while no presenter with
    // an image profile is logged in.
    importAndWait({ url("one.mp4"), url("one.mp4"), url("Movie.mp4"), url("clip.mp4"), url("mixed.Mp4"),
                    url("board.png"), url("broken.mp4") },
                  3);
    EXPECT_EQ(sources(), QStringList({ "one.mp4", "clip.mp4", "broken.mp4" }));
    // A second import of the same files, the failed one too, adds nothing.
    importAndWait({ url("one.mp4"), url("broken.mp4") }, 3);
    EXPECT_EQ(m_list.uploadListItems()[2]->state(), UploadListItemState::failed);

    // The same list now takes board.png, which it left out above: what is accepted follows the
    // current presenter's profiles. The three video rows stay, though this profile takes images
    // only, which makes four.
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("1", "False", "True") }));
    importAndWait({ url("board.png") }, 4);
    EXPECT_EQ(sources().last(), "board.png");
}

// What a drag over the list is offered: copy while the files' codec tests run, then the test's answer.
Qt::DropAction dragMoveAnswer(QWidget& list, QMimeData& data)
{
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &move);
    // An event that was not accepted can still carry the proposed copy action, so its acceptance
    // is looked at first and a refusal is reported as IgnoreAction.
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

TEST_F(UploadListViewControllerTest, DropsOfLocalFiles)
{
    QMimeData bad;
    bad.setUrls({ url("Movie.mp4"), url("mixed.Mp4"), url("board.png") });
    QMimeData mixed;
    mixed.setUrls({ url("Movie.mp4"), url("two.mp4") });
    QMimeData foreign;
    // Neither URL is a candidate, one for its extension and the other because it is not a local
    // file. With no codec test to wait for, this drag is refused on entry already.
    foreign.setUrls({ url("mixed.Mp4"), QUrl("https://example.com/one.mp4") });
    // acceptedOnEntry is the answer before the codec tests are in, tested the one after. The first
    // drag needs both: Movie.mp4 is a candidate by its extension, so it is let in, and it is
    // refused once its codec is known.
    const struct {
        const char* name;
        QMimeData* data;
        bool acceptedOnEntry;
        Qt::DropAction tested;
    } drags[] = {
        { "an invalid codec, a wrong case, an image", &bad, true, Qt::IgnoreAction },
        { "an invalid codec and a valid one", &mixed, true, Qt::CopyAction },
        { "no extension accepted", &foreign, false, Qt::IgnoreAction },
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, drag.data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&m_list, &enter);
        EXPECT_EQ(enter.isAccepted(), drag.acceptedOnEntry);
        // Move events are sent until the answer is the final one, as a real drag would keep
        // sending them. For the mixed drag, copy is the answer both during and after the tests, so
        // this wait can end at once.
        EXPECT_TRUE(processEventsUntil([&] { return dragMoveAnswer(m_list, *drag.data) == drag.tested; }));
        EXPECT_EQ(m_list.validateDrop(drag.data), drag.tested);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, drag.data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&m_list, &drop);
    }
    // Waits for the row started by the second drop. It is the only one expected, as two.mp4 is the
    // only acceptable file in the three drags.
    importAndWait({}, 1);
    EXPECT_EQ(sources(), QStringList({ "two.mp4" }));
}

// A file on a folder that does not answer (a pipe no one writes to stands for
// it): the drag is answered at once and never waits for the file's test.
TEST_F(UploadListViewControllerTest, ADragOverAFileThatDoesNotAnswerGoesOn)
{
    qputenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD", "abort");
    QTemporaryDir slowFolder;
    const QString slow = slowFolder.filePath("lecture.mp4");
    // Opening a pipe for reading blocks until someone opens it for writing, so whatever probes
    // this file hangs as it would on a dead network folder, yet the test can let it go.
    ASSERT_EQ(::mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(slow), url("Movie.mp4") });
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&m_list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The movie's answer comes; the pipe's never does, and while it is awaited the drag is a copy.
    processEventsUntil([] { return false; }, 500);
    // Movie.mp4 is ruled out by its codec and alone would give IgnoreAction once its answer is in,
    // so the copy offered here comes from the pipe's test still being open.
    EXPECT_EQ(dragMoveAnswer(m_list, data), Qt::CopyAction);
    // A writer that comes and goes ends the probe, which is waiting to read.
    int writer = -1;
    // A non-blocking open for writing fails as long as no one has the pipe open for reading. Its
    // success therefore shows that the probe has reached the file, and closing the writer then
    // gives the probe an end of file. Without this its thread would stay blocked after the test.
    processEventsUntil([&] { return (writer = ::open(QFile::encodeName(slow).constData(), O_WRONLY | O_NONBLOCK)) >= 0; });
    EXPECT_GE(writer, 0);
    if (writer >= 0)
        ::close(writer);
    // The environment belongs to the process, so the setting is taken back for the tests that
    // follow.
    qunsetenv("TAVRIN_SLOW_WORK_ON_GUI_THREAD");
}

// Each a new window, as the toolbar opens one: Close, or the window's own close button.
TEST_F(UploadListViewControllerTest, ClosingRemovesImportedItemsAndTheirCopies)
{
    m_list.hide();
    struct Closing {
        const char* name;
        std::function<void(UploadListViewController&)> close;
    };
    const Closing closings[] = {
        { "Close", [](UploadListViewController& list) { list.findChild<QPushButton*>("closeButton")->click(); } },
        { "close button", [](UploadListViewController& list) { list.close(); } },
    };
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.name);
        QPointer<UploadListViewController> list = new UploadListViewController;
        // Closing then schedules the window's deletion through the event loop instead of leaving
        // it hidden, and the QPointer turns null when it happens.
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->show();
        importAndWait(*list, { url("one.mp4"), url("two.mp4") }, 2);
        EXPECT_EQ(importing().size(), 4); // a copy and a thumbnail each
        closing.close(*list);
        // Checked before the deferred deletion is delivered, so the files must be gone through the
        // closing itself and not through the destructor.
        EXPECT_TRUE(importing().isEmpty());
        // Deferred deletions are not sure to be delivered by ordinary event processing at this
        // loop level, so they are asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(list.isNull()) << "the window is gone";
        // Does nothing when the window is gone, as expected; after a failed check it frees the
        // window so that the next round starts without it.
        delete list;
    }
}

TEST_F(UploadListViewControllerTest, EightFilesArePreparedFourAtATimeOffTheMainThread)
{
    // The list drops a path it already has, so the one clip is copied under eight names to get
    // eight rows.
    QTemporaryDir eight;
    QList<QUrl> urls;
    for (int index = 1; index <= 8; ++index) {
        const QString copy = eight.filePath(QStringLiteral("clip%1.mp4").arg(index));
        ASSERT_TRUE(QFile::copy(media_->filePath("one.mp4"), copy));
        urls << QUrl::fromLocalFile(copy);
    }
    // Each preparation holds until the test lets go, so every one that can
    // start does start before any ends.
    std::atomic<int> running { 0 };
    std::atomic<int> most { 0 };
    std::atomic<bool> onMainThread { false };
    std::atomic<bool> release { false };
    QThread* const mainThread = QThread::currentThread();
    // The lambda refers to this test's local variables, while m_list outlives the test body. All
    // eight preparations therefore have to end before the test returns, which the wait for eight
    // settled rows sees to.
    m_list.setPreparation([&](const QString& path, std::optional<TavrinError>& error) {
        onMainThread = onMainThread || QThread::currentThread() == mainThread;
        const int now = ++running;
        // Raises the highest count seen without a lock. A failed exchange loads the current value
        // into seen: with now at 3 and another thread having just stored 4, seen becomes 4 and the
        // loop stops, leaving the larger number.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
        while (!release)
            QThread::msleep(5);
        --running;
        return MediaImporter::presentationFromMediaAtPath(path, error);
    });
    m_list.importVideo(urls);
    ASSERT_TRUE(processEventsUntil([&] { return running == 4; }));
    // Time for a fifth to start, were it allowed to.
    processEventsUntil([] { return false; }, 500);
    EXPECT_EQ(running, 4);
    release = true;
    // No new files; this waits for the eight held above, including the four that could start only
    // after the release.
    importAndWait({}, 8);
    EXPECT_EQ(most, 4);
    EXPECT_FALSE(onMainThread);
    for (const UploadListItemPtr& item : m_list.uploadListItems())
        EXPECT_EQ(item->state(), UploadListItemState::completed);
}

TEST_F(UploadListViewControllerTest, PreparationEndingAfterItsItemLeftDeletesItsCopy)
{
    m_list.importVideo({ url("one.mp4"), url("two.mp4"), url("three.MOV") });
    // Waits for the rows only, not for their preparation, so that the list is closed while workers
    // may still be copying.
    ASSERT_TRUE(processEventsUntil([&] { return !m_list.uploadListItems().empty(); }));
    m_list.closeDialog();
    // Nothing tells when the last preparation is done but its files going.
    QThread::msleep(3000);
    ASSERT_TRUE(processEventsUntil([] { return importing().isEmpty(); }, 20000)) << importing().join(' ').toStdString();
}

TEST_F(UploadListViewControllerTest, BatchWithOneRefusedPresentation)
{
    // A single fitting profile means no selector comes up, so Submit All goes straight to the
    // sending.
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("7", "True", "False") }));
    importAndWait({ url("one.mp4"), url("two.mp4"), url("three.MOV") }, 3);
    for (const UploadListItemPtr& item : m_list.uploadListItems())
        EXPECT_EQ(item->presentation()->presenterName(), QStringLiteral("Ada Lovelace"));
    m_refused = { "two" };
    // The names are noted before the submission, to be compared afterwards with what is left on
    // disk.
    QStringList refusedFiles;
    for (const TavrinFilePtr& file : m_list.uploadListItems()[1]->presentation()->files())
        refusedFiles << QFileInfo(file->path()).fileName();
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    const std::shared_ptr<QStringList> counts = followProgress();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().size() == 1; }));
    EXPECT_EQ(sources(), QStringList({ "two.mp4" }));
    {
        const std::lock_guard lock(ScriptedSubmission::mutex);
        EXPECT_EQ(ScriptedSubmission::handedOver, QStringList({ "one@7", "two@7", "three@7" }));
    }
    // The refused one keeps its copy and thumbnail; the others' are gone.
    refusedFiles.sort();
    EXPECT_EQ(importing(), refusedFiles);
    const QList<TavrinAlert*> alerts = m_list.window()->findChildren<TavrinAlert*>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->text(), "Refused");
    ASSERT_TRUE(processEventsUntil([&] { return visibleSheets() == 0; }));
    // The refused presentation counts as answered like the others; otherwise the progress would
    // stop at 2/3.
    EXPECT_EQ(*counts, QStringList({ "1/3", "2/3", "3/3" }));
}

// When no provider can be had, each presentation still counts as answered:
// all stay in the list with their files, nothing is said, and the sheet closes.
TEST_F(UploadListViewControllerTest, PresentationsWithoutAProviderStillCountSoTheSheetCloses)
{
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("7", "True", "False") }));
    importAndWait({ url("one.mp4"), url("two.mp4") }, 2);
    // Taken before sending, to show afterwards that not one copy or thumbnail was removed or
    // added.
    const QStringList copies = importing();
    m_list.setSubmissionFactory([] { return std::unique_ptr<PresentationSubmissionProtocol>(); });
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    const std::shared_ptr<QStringList> counts = followProgress();
    ASSERT_TRUE(processEventsUntil([&] { return visibleSheets() == 0; }));
    EXPECT_EQ(*counts, QStringList({ "1/2", "2/2" }));
    EXPECT_EQ(sources(), QStringList({ "one.mp4", "two.mp4" }));
    EXPECT_EQ(importing(), copies);
    EXPECT_TRUE(m_list.window()->findChildren<TavrinAlert*>().isEmpty());
    EXPECT_TRUE(m_list.findChild<QPushButton*>("submitAllButton")->isEnabled()) << "they can be sent again";
}

// Submit All with an empty list and one fitting profile goes straight to the
// sending, which opens no progress sheet for nothing.
TEST_F(UploadListViewControllerTest, NothingToSendOpensNoSheet)
{
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("v", "True", "False") }));
    m_list.submitAll();
    // Something that must not happen gives no condition to wait for, so the event loop is run for
    // a fixed time in which a sheet or a hand-over would have appeared.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(visibleSheets(), 0);
    EXPECT_TRUE(m_list.window()->findChildren<TavrinAlert*>().isEmpty());
    const std::lock_guard lock(ScriptedSubmission::mutex);
    EXPECT_TRUE(ScriptedSubmission::handedOver.isEmpty());
}

TEST_F(UploadListViewControllerTest, ProfilesOfferedByKindOfMedia)
{
    // Two video profiles, one image-only, one for both.
    LoginManager::shared().setLoggedInPresenter(presenterWith(
        { profile("v", "True", "False"), profile("w", "True", "False"), profile("i", "False", "True"),
          profile("m", "True", "True") }));
    importAndWait({ url("one.mp4"), url("two.mp4"), url("board.png") }, 3);
    // Cells are named by row, counted from 0, so row 2 is board.png, the third file imported.
    const auto rowSubmit = [&](int row) {
        m_list.findChild<QWidget*>(QStringLiteral("uploadListCell%1").arg(row))
            ->findChild<QPushButton*>("submitButton")->click();
    };
    const auto openSelector = [&] {
        ProfileSelectorViewController* selector = nullptr;
        // The pointer is cleared on each pass and only a visible selector is taken, because the
        // one from an earlier choice may still be a child of the window. After a timeout the
        // result is null, which the caller checks.
        processEventsUntil([&] {
            selector = nullptr;
            for (auto* found : m_list.window()->findChildren<ProfileSelectorViewController*>())
                if (found->isVisible())
                    selector = found;
            return selector != nullptr;
        });
        return selector;
    };
    // The image fits two profiles: the selector offers them in order, singular.
    rowSubmit(2);
    ProfileSelectorViewController* selector = openSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->findChild<QLabel*>("recordingLabel")->text(), "Choose a profile for the recording");
    auto* popUp = selector->findChild<QComboBox*>("profilePopUpButton");
    ASSERT_EQ(popUp->count(), 2);
    EXPECT_EQ(popUp->itemText(0), "Profile i");
    // The image fits i and m, in the presenter's order, so index 1 is m and the record begins with
    // "board@m".
    popUp->setCurrentIndex(1);
    selector->findChild<QPushButton*>("selectButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().size() == 2 && visibleSheets() == 0; }));
    // The two videos fit three profiles: plural.
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    selector = openSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->findChild<QLabel*>("recordingLabel")->text(), "Choose a profile for the recordings");
    popUp = selector->findChild<QComboBox*>("profilePopUpButton");
    ASSERT_EQ(popUp->count(), 3);
    // Here v, w and m fit, so index 1 is w, and both videos go to the one profile chosen.
    popUp->setCurrentIndex(1);
    selector->findChild<QPushButton*>("selectButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().empty() && visibleSheets() == 0; }));
    // Video and image together fit only the one for both, sent at once.
    importAndWait({ url("one.mp4"), url("board.png") }, 2);
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return m_list.uploadListItems().empty(); }));
    const std::lock_guard lock(ScriptedSubmission::mutex);
    EXPECT_EQ(ScriptedSubmission::handedOver, QStringList({ "board@m", "one@w", "two@w", "one@m", "board@m" }));
}

TEST_F(UploadListViewControllerTest, NoFittingProfileSaysSo)
{
    // The only profile takes images and the only row is a video, so nothing can be offered. The
    // row has to stay, to be sent once a fitting profile is there.
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("i", "False", "True") }));
    importAndWait({ url("one.mp4") }, 1);
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    ASSERT_TRUE(processEventsUntil([&] { return !m_list.window()->findChildren<TavrinAlert*>().isEmpty(); }));
    EXPECT_EQ(m_list.window()->findChildren<TavrinAlert*>().first()->text(), "No Profiles");
    EXPECT_EQ(m_list.uploadListItems().size(), 1u);
}

// The login sheet closed without a login gives the submission up: a login made
// later, from the main window's toolbar say, sends nothing.
TEST_F(UploadListViewControllerTest, ALoginAfterTheLoginSheetWasCancelledSendsNothing)
{
    // SetUp leaves no one logged in, so pressing Submit All brings up the login sheet first.
    importAndWait({ url("one.mp4") }, 1);
    m_list.findChild<QPushButton*>("submitAllButton")->click();
    LoginViewController* login = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto found = m_list.window()->findChildren<LoginViewController*>();
        login = found.isEmpty() ? nullptr : found.first();
        return login != nullptr;
    }));
    login->cancelOperation();
    processEventsUntil([] { return false; }, 200);

    // This profile fits one.mp4 and is the only one, so a submission still waiting for the login
    // would go out at once, with no selector to hold it back.
    LoginManager::shared().setLoggedInPresenter(presenterWith({ profile("7", "True", "False") }));
    NotificationCenter::defaultCenter().post(loginNotification);
    processEventsUntil([] { return false; }, 300);
    {
        const std::lock_guard lock(ScriptedSubmission::mutex);
        EXPECT_EQ(ScriptedSubmission::handedOver, QStringList());
    }
    EXPECT_EQ(m_list.uploadListItems().size(), 1u);
}

TEST_F(UploadListViewControllerTest, EditAndRemoveNeedAnItemOfTheList)
{
    importAndWait({ url("broken.mp4") }, 1);
    const UploadListItemPtr failed = m_list.uploadListItems().front();
    m_list.editTitleAndDescription(failed);
    m_list.editTitleAndDescription(nullptr);
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(m_list.findChildren<PresentationDetailsViewController*>().isEmpty());
    // A new item for the same path as the row in the list. The row must stay, which shows that
    // removal goes by the item itself and not by its file.
    m_list.removeUploadListItem(UploadListItem::importedFile(media_->filePath("broken.mp4")));
    m_list.removeUploadListItem(nullptr);
    EXPECT_EQ(m_list.uploadListItems().size(), 1u);
}

// The list's Add Media: a non-native dialog, modal to the list's window only,
// that shows the files of the accepted extensions and imports those chosen.
TEST_F(UploadListViewControllerTest, AddMediaShowsTheAcceptedFilesInAWindowModalDialog)
{
    struct Case {
        const char* name;
        QList<Profile> profiles;
        QString filter;
        QStringList shown;
        // Several names are each put in quotes with a space between, the form QFileDialog reads
        // from its name field.
        QString chosen;
        // All the rows after the case, not just the new ones: both cases use the same list, so the
        // second begins with the first one's one.mp4 and ends with three rows.
        QStringList imported;
    } cases[] = {
        { "videos", {}, "Media (*.mov *.mp4 *.MOV *.MP4)",
          { "Movie.mp4", "broken.mp4", "clip.mp4", "one.mp4", "three.MOV", "two.mp4" }, "one.mp4", { "one.mp4" } },
        { "images too", { profile("1", "False", "True") },
          "Media (*.mov *.mp4 *.MOV *.MP4 *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.gif *.GIF)",
          { "Movie.mp4", "board.png", "broken.mp4", "clip.mp4", "one.mp4", "three.MOV", "two.mp4" },
          "\"board.png\" \"two.mp4\"", { "one.mp4", "board.png", "two.mp4" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginManager::shared().setLoggedInPresenter(c.profiles.isEmpty() ? nullptr : presenterWith(c.profiles));
        m_list.findChild<QPushButton*>("addMediaButton")->click();
        auto* dialog = m_list.window()->findChild<QFileDialog*>("openPanel");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return dialog->isVisible(); }));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->nameFilters(), QStringList({ c.filter }));
        dialog->setDirectory(media_->path());
        // listView, fileNameEdit and buttonBox are the names Qt gives the widgets inside its own
        // dialog. A native dialog would have none of them to find.
        auto* view = dialog->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            // The view's order is left out of the comparison. Sorting here is case-sensitive,
            // which puts Movie.mp4 before the lower-case names in the expected lists.
            names.sort();
            return names;
        };
        // The dialog reads the folder in the background, so its rows are polled until they match.
        // mixed.Mp4 is in the folder but in neither expected list, as the filter has no pattern
        // for that spelling.
        EXPECT_TRUE(processEventsUntil([&] { return shown() == c.shown; })) << shown().join(' ').toStdString();
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(c.chosen);
        // The button is looked up by its standard role, since its text was changed from Qt's own.
        QPushButton* choose = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        ASSERT_NE(choose, nullptr);
        EXPECT_EQ(choose->text(), "Choose");
        choose->click();
        importAndWait({}, c.imported.size());
        EXPECT_EQ(sources(), c.imported);
        // The next case finds its dialog by the same object name, so the old one should be gone
        // first, or the search could return it.
        processEventsUntil([&] { return m_list.window()->findChild<QFileDialog*>("openPanel") == nullptr; }, 2000);
    }
}

} // namespace
