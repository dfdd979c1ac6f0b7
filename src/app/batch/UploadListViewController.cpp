/*
 * Builds a list of media to upload, turns files into presentations on worker threads, and hands
 * those presentations one at a time to an upload provider. Files come from the picker or a drop,
 * are filtered by path, extension and codec off the main thread, then appended and prepared; in
 * USB mode the list is filled from saved presentations instead. A submission waits in
 * m_presentationsForSubmission while login and profile choice run, then goes out on its own
 * thread, and submissionEnded or abandonSubmission clears it. The list and the widgets belong to
 * the main thread: workers get copies and a guarded pointer, and report back through onMainThread.
 */
#include "UploadListViewController.h"

#include "BackgroundWork.h"
#include "FilePaths.h"
#include "HelpLauncher.h"
#include "LinkButton.h"
#include "LoginManager.h"
#include "LoginSheetWatch.h"
#include "LoginStoryboard.h"
#include "MediaImporter.h"
#include "NotificationCenter.h"
#include "PresentationDetailsViewController.h"
#include "PresentationManager.h"
#include "ProfileSelectorViewController.h"
#include "ProgressIndicator.h"
#include "ProgressViewController.h"
#include "SlowWork.h"
#include "TavrinAlert.h"
#include "TavrinAlertFactory.h"
#include "UploaderProviderFactory.h"
#include "RevulyticsHelper.h"
#include "Storyboard.h"
#include "SubmitNotificationController.h"
#include "StoryboardSegue.h"
#include "USBRecorderManager.h"
#include "UploadListCell.h"
#include "VideoCodecProbe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSemaphore>
#include <QTimer>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Upper bound on the files one import prepares at the same time: of six new files, four start at
// once and two wait for a free thread.
constexpr int preparationWidth = 4;

// Runs on the application's main thread unless the receiver is gone.
template <typename Function>
void onMainThread(const QPointer<UploadListViewController>& receiver, Function function)
{
    // The application object is the context, not the receiver, so the function still runs after
    // the receiver is destroyed and then gets null. Callers depend on that to delete prepared
    // files and to release a waiting thread. From a worker the call is queued; made on the main
    // thread it runs at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [receiver, function = std::move(function)] {
        // The guarded pointer is read here, on the main thread, where widgets are destroyed too,
        // so the receiver cannot vanish between a callee's null test and its use.
        function(receiver.data());
    });
}

// The number is dropped without notice when sending is switched off or no tracking instance
// exists, so callers need not test for either.
void trackBatchNumber(const QString& name, double value)
{
    RevulyticsHelper& helper = RevulyticsHelper::shared();
    if (helper.sendData() && helper.revulyticsInstance())
        helper.revulyticsInstance()->trackEventWithCategory(
            RevulyticsHelper::categoryText(RevulyticsHelper::Category::BatchUpload), name, value, std::nullopt, false);
}

// Values are scaled before they are sent: a duration of 90500 ms is reported as 90.5, a size of
// 25000000 as 25, and a resolution as text such as "1920.0 x 1080.0".
void trackPrepared(const TavrinPresentation& presentation)
{
    trackBatchNumber("Batch upload media duration", presentation.durationInMilliseconds() / 1000.0);
    const QSizeF resolution = presentation.maxResolution();
    RevulyticsHelper::shared().trackEvent(RevulyticsHelper::Category::BatchUpload, "Batch upload media resolution",
                                          QStringLiteral("%1 x %2").arg(resolution.width(), 0, 'f', 1)
                                              .arg(resolution.height(), 0, 'f', 1));
    trackBatchNumber("Batch upload media filesize(MB)", presentation.sizeOfAllFiles() / 1000000.0);
}

} // namespace

// Providers and media preparation are held as replaceable functions; both are later copied into
// worker threads, so a replacement must be callable there. The order of the calls matters:
// viewDidLoad uses the widgets that setupUi creates.
UploadListViewController::UploadListViewController(QWidget* parent)
    : ViewController(parent)
    , m_submissionFactory(&UploaderProviderFactory::presentationSubmission)
    , m_preparation(&MediaImporter::presentationFromMediaAtPath)
{
    registerSegues();
    setupUi();
    viewDidLoad();
}

void UploadListViewController::registerSegues()
{
    // The storyboard registry is shared by all instances, so one known identifier stands for the
    // whole group and a second window registers nothing again. A segue added to this method must
    // stay below this test.
    if (Storyboard::hasSegue("profileSelectorSegue"))
        return;
    Storyboard::registerSegue("editPresentationSegue", StoryboardSegue::Kind::Sheet,
                              [] { return new PresentationDetailsViewController; });
    Storyboard::registerSegue("profileSelectorSegue", StoryboardSegue::Kind::Sheet,
                              [] { return new ProfileSelectorViewController; });
    Storyboard::registerSegue("progressSegue", StoryboardSegue::Kind::Sheet, [] { return new ProgressViewController; });
    LoginStoryboard::registerSegues();
}

void UploadListViewController::setupUi()
{
    setObjectName("uploadList");
    setWindowTitle(tr("Upload Media"));
    m_tableView = new QTableWidget(0, 1, this);
    m_tableView->setObjectName("tableView");
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);

    m_addMediaButton = new QPushButton(tr("Add Media"), this);
    m_addMediaButton->setObjectName("addMediaButton");
    m_submitAllButton = new QPushButton(tr("Submit All"), this);
    m_submitAllButton->setObjectName("submitAllButton");
    m_closeButton = new QPushButton(tr("Close"), this);
    m_closeButton->setObjectName("closeButton");
    // Kept in a member typed as a plain push button; viewDidLoad casts it back, so it has to
    // remain a LinkButton.
    auto* link = new LinkButton(this);
    link->setText(tr("View media requirements"));
    link->setObjectName("viewMediaRequirements");
    m_viewMediaRequirements = link;
    for (QPushButton* button : { m_addMediaButton, m_submitAllButton, m_closeButton, m_viewMediaRequirements })
        button->setAccessibleName(button->text());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addMediaButton);
    buttons->addWidget(m_viewMediaRequirements);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_submitAllButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    connect(m_addMediaButton, &QPushButton::clicked, this, &UploadListViewController::addMedia);
    connect(m_viewMediaRequirements, &QPushButton::clicked, this, &UploadListViewController::viewMediaRequirements);
    connect(m_closeButton, &QPushButton::clicked, this, &UploadListViewController::closeDialog);
    connect(m_submitAllButton, &QPushButton::clicked, this, &UploadListViewController::submitAll);
}

// In USB mode the list starts with the saved presentations and media cannot be added, so the
// button is hidden and the drop handlers refuse as well.
void UploadListViewController::viewDidLoad()
{
    setAcceptDrops(true);
    const bool portable = USBRecorderManager::shared().USBMode();
    if (portable)
        updateUSBPresentations();
    // Needed even for an empty list: nothing before this point has disabled the submit button.
    updateSubmitAllState();
    m_addMediaButton->setVisible(!portable);
    static_cast<LinkButton*>(m_viewMediaRequirements)->formatTitleAsHyperlink();
    // Queued, so the login is handled from the event loop after the poster has returned, not in
    // the middle of its call.
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::notification, this,
            [this](const QString& name) {
                if (name == loginNotification)
                    updateLoginState();
            }, Qt::QueuedConnection);
}

void UploadListViewController::updateUSBPresentations()
{
    const std::vector<TavrinPresentationPtr> saved = PresentationManager().presentationsArray();
    if (saved.empty())
        return;
    for (const TavrinPresentationPtr& presentation : saved)
        m_uploadListItems.push_back(UploadListItem::portableEntry(presentation));
    reloadData();
}

// Rebuilds every row from m_uploadListItems, so row numbers and list indices match again after
// each change. The table takes ownership of the cells and discards those they replace; do not keep
// a cell pointer across this call.
void UploadListViewController::reloadData()
{
    m_tableView->setRowCount(int(m_uploadListItems.size()));
    for (int row = 0; row < int(m_uploadListItems.size()); ++row) {
        auto* cell = new UploadListCell;
        cell->setObjectName(QStringLiteral("uploadListCell%1").arg(row));
        cell->setUploadListItem(m_uploadListItems[row]);
        cell->setDelegate(this);
        m_tableView->setCellWidget(row, 0, cell);
        m_tableView->setRowHeight(row, cell->sizeHint().height());
    }
}

// False while nobody is logged in, so images are accepted only once a presenter with at least one
// image profile is known.
bool UploadListViewController::supportsImageProfiles() const
{
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    return presenter && !presenter->batchImageProfiles().isEmpty();
}

// Depends on the login, so the answer can change while the window is open. It is asked for anew at
// each picker, drag and import, not stored.
QStringList UploadListViewController::acceptedExtensions() const
{
    return supportsImageProfiles() ? MediaImporter::supportedMediaTypes() : MediaImporter::supportedVideoTypes();
}

// Items still being prepared and items that failed have no presentation and are left out, so
// "submit all" sends what is ready now and leaves the rest in the list.
std::vector<TavrinPresentationPtr> UploadListViewController::submittablePresentations() const
{
    std::vector<TavrinPresentationPtr> presentations;
    for (const UploadListItemPtr& item : m_uploadListItems)
        if (item->presentation())
            presentations.push_back(item->presentation());
    return presentations;
}

// Must be called after any change to the list or to an item's presentation; the button does not
// follow them by itself.
void UploadListViewController::updateSubmitAllState()
{
    m_submitAllButton->setEnabled(!submittablePresentations().empty() && UploadListCell::uploaderAllowsSubmit());
}

void UploadListViewController::addMedia()
{
    if (!window())
        return;
    // Opened without blocking: the method returns while the panel is up, the choice arrives
    // through the signal below, and the panel deletes itself on closing.
    auto* panel = new QFileDialog(window(), tr("Choose media to upload"));
    panel->setObjectName("openPanel");
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setLabelText(QFileDialog::Accept, tr("Choose"));
    // For the extensions mp4 and mov the filter becomes "Media (*.mp4 *.mov)".
    QStringList patterns;
    for (const QString& extension : acceptedExtensions())
        patterns << "*." + extension;
    panel->setNameFilter(tr("Media (%1)").arg(patterns.join(' ')));
    // The extensions are matched by case, as the import matches them: a "Mp4" is not shown.
    panel->setFilter(panel->filter() | QDir::CaseSensitive);
    // The dialog's own widgets tell the choice by filesSelected only; urlsSelected is a native dialog's.
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        // Picked files take the same route as dropped ones, so duplicates and refused codecs are
        // filtered there, not in the panel.
        importVideo(urls);
    });
    panel->open();
}

void UploadListViewController::viewMediaRequirements()
{
    if (const std::optional<QUrl> url = HelpLauncher::redirect("batch_upload_supported_formats"))
        QDesktopServices::openUrl(*url);
}

// One acceptable file is enough to accept the whole drag; unsuitable companions are sorted out by
// the import. With no candidates the answer is to ignore.
Qt::DropAction UploadListViewController::validateDrop(const QMimeData* data) const
{
    const QStringList candidates = draggedCandidates(data);
    const bool anyAcceptable = std::any_of(candidates.begin(), candidates.end(), [this](const QString& path) {
        // A file whose codec has no verdict yet counts as acceptable, so the cursor never waits
        // for a probe; removeInvalidFiles settles the question after the drop.
        return !m_codecVerdicts.invalidCodec(path).value_or(false);
    });
    return anyAcceptable ? Qt::CopyAction : Qt::IgnoreAction;
}

// The dragged local files whose extension is accepted: the ones the codec test decides on.
QStringList UploadListViewController::draggedCandidates(const QMimeData* data) const
{
    if (USBRecorderManager::shared().USBMode() || !data->hasUrls())
        return {};
    const QStringList extensions = acceptedExtensions();
    QStringList candidates;
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        // The suffix is the text after the last dot, so "talk.final.mp4" is tested as "mp4". The
        // comparison respects case.
        if (url.isLocalFile() && extensions.contains(QFileInfo(path).suffix()))
            candidates << path;
    }
    return candidates;
}

// True means that an import was started, not that a row will appear: the import may still discard
// every file.
bool UploadListViewController::acceptDrop(const QMimeData* data)
{
    if (!data->hasUrls() || USBRecorderManager::shared().USBMode())
        return false;
    importVideo(data->urls());
    return true;
}

void UploadListViewController::dragEnterEvent(QDragEnterEvent* event)
{
    // Probing is requested before the test, so verdicts can be used by this event, by the moves
    // that follow and by the import after the drop.
    m_codecVerdicts.probe(draggedCandidates(event->mimeData()));
    if (validateDrop(event->mimeData()) == Qt::CopyAction)
        event->acceptProposedAction();
    else
        event->ignore();
}

void UploadListViewController::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again on each move, since a codec verdict may have been added since the drag entered.
    if (validateDrop(event->mimeData()) == Qt::CopyAction)
        event->acceptProposedAction();
    else
        event->ignore();
}

void UploadListViewController::dropEvent(QDropEvent* event)
{
    if (acceptDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Called from a worker through removeInvalidFiles, so it must not touch the view. The order of the
// tests is the rule: a file with both an "Animation" and an "H.264" stream is refused, because
// "Animation" is looked for first.
bool UploadListViewController::fileHasInvalidCodec(const QString& path)
{
    const SlowWork span("media probe of a dropped file");
    QStringList codecs;
    for (const auto& stream : media::VideoCodecProbe::videoStreams(QFile::encodeName(path).toStdString()))
        codecs << QString::fromStdString(stream.displayName);
    // A file in which no video stream is found, such as an image, has no codec to refuse.
    if (codecs.isEmpty())
        return false;
    if (codecs.contains("Animation"))
        return true;
    if (codecs.contains("H.264"))
        return false;
    return QFileInfo(path).fileName().toLower().contains("mov");
}

// Items without a source path are skipped, so only files brought in by an import count when
// duplicates are looked for.
QStringList UploadListViewController::sourcePaths() const
{
    QStringList paths;
    for (const UploadListItemPtr& item : m_uploadListItems)
        if (item->sourceURL())
            paths << *item->sourceURL();
    return paths;
}

void UploadListViewController::importVideo(const QList<QUrl>& urls)
{
    // What the list holds and accepts is read here, on the main thread; the
    // probing of the files is left to a worker.
    const QStringList known = sourcePaths();
    const QStringList extensions = acceptedExtensions();
    const QPointer<UploadListViewController> self(this);
    // The worker gets copies of the known paths, extensions and verdicts, because the members may
    // change on the main thread while it runs. It returns with paths only; the list itself is
    // changed by appendImported.
    BackgroundWork::start([self, urls, known, extensions, verdicts = m_codecVerdicts.verdicts()] {
        const QStringList kept = removeInvalidFiles(urls, known, extensions, verdicts);
        onMainThread(self, [kept](UploadListViewController* list) {
            if (list)
                list->appendImported(kept);
        });
    });
}

// Works on its arguments alone, since it runs on a worker. Input order is kept: dropping a.mp4,
// notes.txt and a.mp4 again gives just a.mp4, the text file failing on its extension and the
// repeat on kept.
QStringList UploadListViewController::removeInvalidFiles(const QList<QUrl>& urls, const QStringList& known,
                                                         const QStringList& extensions,
                                                         const CodecVerdictCache::Verdicts& verdicts)
{
    QStringList kept;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        // Checking kept as well as known catches a path that occurs twice within the same drop.
        if (!url.isLocalFile() || known.contains(path) || kept.contains(path))
            continue;
        // The extension first: it spares a probe, and a file the drag already tested is not probed again.
        if (!extensions.contains(QFileInfo(path).suffix())
            || CodecVerdictCache::verdictOf(path, verdicts, &fileHasInvalidCodec).invalidCodec)
            continue;
        kept << path;
    }
    return kept;
}

// Runs on the main thread, so the list cannot change between the duplicate test and the append.
// The known paths are read once, which suffices because the filtered paths contain no repeats
// among themselves.
void UploadListViewController::appendImported(const QStringList& paths)
{
    // A file added by another import while this one was filtered is still one row.
    const QStringList known = sourcePaths();
    int added = 0;
    for (const QString& path : paths) {
        if (known.contains(path))
            continue;
        m_uploadListItems.push_back(UploadListItem::importedFile(path));
        ++added;
    }
    // Counts the rows really added: three paths of which one is already listed report 2, and an
    // import in which everything was refused reports 0.
    trackBatchNumber("Media imported count", added);
    reloadData();
    // Called last, so the new rows exist before their items change to processing.
    processVideos();
}

void UploadListViewController::processVideos()
{
    // Each import has a pool of its own, which goes once its last file is done.
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(preparationWidth);
    auto remaining = std::make_shared<std::atomic<int>>(0);
    const QPointer<UploadListViewController> self(this);
    for (const UploadListItemPtr& item : m_uploadListItems) {
        // The whole list is walked, not just the new rows, so the state tells which items still
        // need work; finished, failed and running ones are passed over.
        if (item->state() != UploadListItemState::enqueued)
            continue;
        // Set before the work is queued, so another import walking the list in the meantime does
        // not prepare the same item twice.
        item->setState(UploadListItemState::processing);
        item->attributeChanged();
        ++*remaining;
        pool->start([self, item, pool, remaining, prepare = m_preparation, source = *item->sourceURL()] {
            std::optional<TavrinError> error;
            const TavrinPresentationPtr presentation = prepare(source, error);
            const bool last = --*remaining == 0;
            onMainThread(self, [item, presentation, error, pool, last](UploadListViewController* list) {
                // With the window gone, no one is left to submit or remove the presentation, so
                // the files just made for it are deleted from disk.
                if (list)
                    list->finishPreparation(item, presentation, error);
                else if (presentation)
                    presentation->deleteAllFilesFromDisk();
                if (last)
                    delete pool;
            });
        });
    }
    if (*remaining == 0)
        delete pool;
}

void UploadListViewController::finishPreparation(const UploadListItemPtr& item,
                                                 const TavrinPresentationPtr& presentation,
                                                 const std::optional<TavrinError>& error)
{
    // The item left the list while it was prepared: nobody will submit or
    // remove what was copied for it.
    if (!contains(item)) {
        if (presentation)
            presentation->deleteAllFilesFromDisk();
        return;
    }
    // A missing presentation is what marks a failure; the error is only carried along for the
    // item.
    if (presentation) {
        // Without a login the name is left as the preparation set it, and the item can still be
        // completed.
        if (const PresenterPtr presenter = LoginManager::shared().loggedInPresenter())
            presentation->setPresenterName(presenter->fullName());
        item->setPresentation(presentation);
        item->setState(UploadListItemState::completed);
        item->attributeChanged();
        trackPrepared(*presentation);
    } else {
        item->setError(error);
        item->setState(UploadListItemState::failed);
        item->attributeChanged();
    }
    // A finished item may be the first one that can be submitted, which enables the button.
    updateSubmitAllState();
}

// Compares pointers, not paths: a file removed and imported again is a new item, and a late result
// for the old one does not land on it.
bool UploadListViewController::contains(const UploadListItemPtr& item) const
{
    return std::find(m_uploadListItems.begin(), m_uploadListItems.end(), item) != m_uploadListItems.end();
}

void UploadListViewController::removeUploadListItem(const UploadListItemPtr& given)
{
    // A copy: the caller may hand over an element of the list itself, which
    // the erase below would turn into its neighbour.
    const UploadListItemPtr item = given;
    const auto found = std::find(m_uploadListItems.begin(), m_uploadListItems.end(), item);
    // Tolerates null and items already removed, which happens when an upload is answered after its
    // row has gone.
    if (!item || found == m_uploadListItems.end())
        return;
    m_uploadListItems.erase(found);
    // An item still being prepared has no presentation yet; its files are deleted by
    // finishPreparation, which will no longer find it in the list.
    if (const TavrinPresentationPtr presentation = item->presentation()) {
        presentation->deleteAllFilesFromDisk();
        // A saved recording also has an entry in the presentation manager. Without this step it
        // would come back the next time the list is filled in USB mode, although its files are
        // gone.
        if (USBRecorderManager::shared().USBMode() && !presentation->isBatchUpload())
            PresentationManager().deletePresentation(*presentation);
    }
    reloadData();
    updateSubmitAllState();
}

void UploadListViewController::editTitleAndDescription(const UploadListItemPtr& item)
{
    // Without a presentation there is nothing to edit.
    if (!item || !item->presentation())
        return;
    // Must be set before the segue is performed, because prepare reads it to fill the details
    // sheet.
    m_uploadListItemToEdit = item;
    performSegue("editPresentationSegue");
}

// Passes this view's state to the sheet about to open, told apart by the type of its controller.
// Each branch reads members that the caller has to set before performSegue.
void UploadListViewController::prepare(StoryboardSegue& segue, QObject* sender)
{
    ViewController::prepare(segue, sender);
    if (auto* selector = qobject_cast<ProfileSelectorViewController*>(segue.destinationController())) {
        selector->setDelegate(this);
        selector->setUserProfiles(m_userProfiles);
        selector->setPresentationCount(int(m_presentationsForSubmission.value_or(std::vector<TavrinPresentationPtr>()).size()));
    }
    if (auto* progress = qobject_cast<ProgressViewController*>(segue.destinationController())) {
        // Remembered so that submitPresentations and the later answers can drive the indicator and
        // close the sheet.
        m_progressViewController = progress;
        if (m_presentationsForSubmission)
            progress->titleLabel()->setText(m_presentationsForSubmission->size() == 1 ? tr("Submitting project")
                                                                                        : tr("Submitting projects"));
    }
    if (auto* details = qobject_cast<PresentationDetailsViewController*>(segue.destinationController())) {
        details->setParentType(DetailsViewParentType::PostRecorderSubmit);
        details->setUpdatePresentationOnTextChange(false);
        if (m_uploadListItemToEdit && m_uploadListItemToEdit->presentation()) {
            details->setPresentation(m_uploadListItemToEdit->presentation());
            const QPointer<UploadListViewController> self(this);
            // The sheet may outlive this view, hence the guarded pointer. The flag is ignored:
            // rows are rebuilt however the sheet ended.
            details->setCompletion([self](bool) {
                if (self)
                    self->reloadData();
            });
        }
    }
}

void UploadListViewController::closeDialog()
{
    // Imported copies belong to this window; the portable drive's recordings
    // stay for another time.
    const std::vector<UploadListItemPtr> items = m_uploadListItems;
    for (const UploadListItemPtr& item : items)
        if (!item->presentation() || item->presentation()->isBatchUpload())
            removeUploadListItem(item);
    // Set before closing, so a close event that this call raises goes straight to the base class
    // and does not start the cleanup again.
    m_closing = true;
    window()->close();
}

void UploadListViewController::closeEvent(QCloseEvent* event)
{
    // Closing by the window frame does not pass through the button, so the same cleanup is started
    // from here.
    if (!m_closing) {
        closeDialog();
        return event->accept();
    }
    ViewController::closeEvent(event);
}

void UploadListViewController::submitAll()
{
    startSubmission(submittablePresentations());
}

// Sends a single entry down the same path as the whole list; null is ignored.
void UploadListViewController::uploadPresentation(const TavrinPresentationPtr& presentation)
{
    if (presentation)
        startSubmission({ presentation });
}

void UploadListViewController::startSubmission(std::vector<TavrinPresentationPtr> presentations)
{
    // Stored before anything else because login, profile choice and the sheets all read it later.
    // It replaces an earlier set that was still waiting.
    m_presentationsForSubmission = std::move(presentations);
    if (LoginManager::shared().loggedInPresenter())
        return showProfileSelector();
    m_waitingForLogin = true;
    // The submission is dropped only if it is still waiting: once updateLoginState has taken it
    // over, the closing sheet must not clear it.
    whenLoginSheetClosesWithoutLogin(performSegue("loginSegue", this), this, [this] {
        if (m_waitingForLogin)
            abandonSubmission();
    });
}

void UploadListViewController::updateLoginState()
{
    if (!LoginManager::shared().loggedInPresenter())
        return;
    // Runs on every login, whether or not a submission is waiting.
    if (m_loginCompletion)
        m_loginCompletion();
    // A login of its own, made with nothing waiting, sends nothing.
    if (!std::exchange(m_waitingForLogin, false))
        return;
    showProfileSelector();
}

// Judges the set as a whole: one presentation with screen files and another with image files make
// mixMedia, as does a single one holding both. An empty set, or one with neither kind, counts as
// videoOnly.
UploadListViewController::PresentationTypes UploadListViewController::currentSubmissionPresentationTypes() const
{
    bool hasVideo = false;
    bool hasImage = false;
    for (const TavrinPresentationPtr& presentation : m_presentationsForSubmission.value_or(
             std::vector<TavrinPresentationPtr>())) {
        hasVideo = hasVideo || presentation->hasScreenFiles();
        hasImage = hasImage || presentation->hasImageFiles();
    }
    if (hasVideo && hasImage)
        return PresentationTypes::mixMedia;
    return hasImage ? PresentationTypes::imageOnly : PresentationTypes::videoOnly;
}

// The profiles on offer follow from what is being submitted, so this has to run after
// m_presentationsForSubmission is set. Without a presenter the previous profiles stay.
void UploadListViewController::fetchProfilesForSubmissionList()
{
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    if (!presenter)
        return;
    switch (currentSubmissionPresentationTypes()) {
    case PresentationTypes::videoOnly:
        m_userProfiles = presenter->batchVideoProfiles();
        break;
    case PresentationTypes::imageOnly:
        m_userProfiles = presenter->batchImageProfiles();
        break;
    case PresentationTypes::mixMedia:
        m_userProfiles = presenter->batchMixProfiles();
        break;
    }
}

void UploadListViewController::showProfileSelector()
{
    fetchProfilesForSubmissionList();
    if (!m_userProfiles)
        return;
    // Nothing can be chosen, so the pending set is cleared before the alert is shown and a later
    // login does not revive it.
    if (m_userProfiles->isEmpty()) {
        abandonSubmission();
        return showAlertSheet(TavrinAlertFactory::noProfilesAlert());
    }
    // With a single profile there is no choice to make, and the submission starts without the
    // selector.
    if (m_userProfiles->size() == 1)
        return submitPresentations(m_userProfiles->first());
    // Opened from the event loop, so the login or click handler that led here returns first.
    QTimer::singleShot(0, this, [this] { performSegue("profileSelectorSegue", this); });
}

// An empty profile means that none was chosen; the items stay in the list and can be submitted
// again.
void UploadListViewController::selected(const std::optional<Profile>& profile)
{
    if (profile)
        submitPresentations(*profile);
    else
        abandonSubmission();
}

void UploadListViewController::submitPresentations(const Profile& profile)
{
    const PresenterPtr presenter = LoginManager::shared().loggedInPresenter();
    std::vector<TavrinPresentationPtr> presentations = m_presentationsForSubmission.value_or(
        std::vector<TavrinPresentationPtr>());
    // With nothing to send no sheet opens that nothing would close.
    if (presentations.empty() || !presenter)
        return submissionEnded();
    performSegue("progressSegue", this);
    RevulyticsHelper::shared().trackEvent(RevulyticsHelper::Category::BatchUpload, "Submitted batch",
                                          USBRecorderManager::shared().USBMode() ? "Portable submit" : "Batch submit");
    if (m_progressViewController) {
        m_progressViewController->progressIndicator()->setIndeterminate(false);
        // The indicator's unit is one presentation: with three of them it moves 1, 2, 3 as the
        // answers arrive, refusals included.
        m_progressViewController->progressIndicator()->setMaxValue(double(presentations.size()));
    }
    // Done before the hand-over, as the upload thread reads the presentations from then on.
    for (const TavrinPresentationPtr& presentation : presentations)
        presentation->setProfileId(profile.profileId());
    handOver(std::move(presentations), presenter);
}

// On a thread of its own: it waits for the main thread, whose painting may
// itself wait for the global pool, the only thread of which it would hold on
// a machine with one processor.
void UploadListViewController::handOver(std::vector<TavrinPresentationPtr> presentations, const PresenterPtr& presenter)
{
    const QPointer<UploadListViewController> self(this);
    // Everything the thread needs is captured by value, so the presentations and the presenter
    // stay alive even if the window is destroyed meanwhile.
    std::thread([self, presentations, presenter, factory = m_submissionFactory] {
        const int total = int(presentations.size());
        int answered = 0;
        for (const TavrinPresentationPtr& presentation : presentations) {
            // A fresh provider for each presentation; it lives until the semaphore below has been
            // acquired, so its answer may come long after uploadPresentation returns.
            const std::unique_ptr<PresentationSubmissionProtocol> provider = factory();
            QSemaphore handled;
            // Counted from 1, so the answer to the last presentation carries count equal to total,
            // which is how presentationAnswered recognises the end.
            const int count = ++answered;
            const auto answer = [&, self, presentation, count, total](bool accepted,
                                                                     const std::optional<TavrinError>& error) {
                onMainThread(self, [&handled, presentation, accepted, error, count, total](UploadListViewController* list) {
                    // The release follows even when the list is gone; otherwise the upload thread
                    // would wait forever.
                    if (list)
                        list->presentationAnswered(presentation, accepted, error, count, total);
                    handled.release();
                });
            };
            // Without a provider the presentation still counts, so the sheet closes.
            if (!provider)
                answer(false, std::nullopt);
            else
                provider->uploadPresentation(*presentation, *presenter, !presentation->isBatchUpload(), answer);
            // Holds the loop until the main thread has dealt with the answer. This makes the
            // uploads strictly sequential and keeps the semaphore alive, which the answer refers
            // to by address.
            handled.acquire();
        }
    }).detach();
}

// Runs on the main thread once per presentation. Accepted ones leave the list; refused ones stay
// for another attempt, and a refusal without an error shows no alert but still moves the
// indicator.
void UploadListViewController::presentationAnswered(const TavrinPresentationPtr& presentation, bool accepted,
                                                    const std::optional<TavrinError>& error, int answered, int total)
{
    if (accepted) {
        // Keeps the presentation alive for the closing notification, because removing its item
        // below drops the list's hold on it.
        m_accepted.push_back(presentation);
        const auto item = std::find_if(m_uploadListItems.begin(), m_uploadListItems.end(),
                                       [&](const UploadListItemPtr& entry) { return entry->presentation() == presentation; });
        if (item != m_uploadListItems.end())
            removeUploadListItem(*item);
    } else if (error) {
        showAlertSheet(TavrinAlert::alertWithTavrinError(*error));
    }
    if (m_progressViewController)
        m_progressViewController->progressIndicator()->setDoubleValue(answered);
    // Deferred, so this call returns and the upload thread is released before the sheet is taken
    // down. As the timer is tied to this object, it does not fire once the view is destroyed.
    if (answered == total)
        QTimer::singleShot(0, this, &UploadListViewController::submissionEnded);
}

// Also reached straight from submitPresentations when there is nothing to send, so it copes with
// an empty accepted list and a missing progress sheet.
void UploadListViewController::submissionEnded()
{
    // Refused presentations are still in the list, not on the server.
    if (!m_accepted.empty())
        SubmitNotificationController::presentationsWereSubmitted(
            QList<TavrinPresentationPtr>(m_accepted.begin(), m_accepted.end()));
    // Cleared so that the next submission does not announce these presentations again.
    m_accepted.clear();
    reloadData();
    if (m_progressViewController)
        m_progressViewController->dismiss();
    updateSubmitAllState();
    abandonSubmission();
}

// A finished or abandoned submission leaves nothing for a later login to send.
void UploadListViewController::abandonSubmission()
{
    m_presentationsForSubmission.reset();
    // Without this, a later login for another purpose would open the profile selector.
    m_waitingForLogin = false;
}

void UploadListViewController::showAlertSheet(std::unique_ptr<TavrinAlert> alert)
{
    if (!window())
        return;
    // Ownership passes from the smart pointer to the window as parent, and the sheet deletes
    // itself on closing. On the early return above, the alert is freed with the parameter.
    TavrinAlert* sheet = alert.release();
    // The window flags are passed on because setParent without them would turn the sheet into a
    // plain child widget inside the window.
    sheet->setParent(window(), sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}
