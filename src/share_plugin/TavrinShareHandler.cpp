/*
 * Takes a capture from the host to the uploader service and reports the outcome to the host's
 * delegates. storeThen() reads the capture and stores what later steps use; the share then passes
 * either the editor or the status and login checks, and uploadPresentation() copies the files,
 * hands them over and waits for the link. The authentication route opens the editor as a sheet and
 * reports what the user entered, without uploading. Callbacks get back to the GUI thread through
 * MainThread and reach the handler through m_self, which is null once the handler is gone.
 */
#include "TavrinShareHandler.h"

#include "MainThread.h"
#include "MovieProperties.h"
#include "NSAttributedStringHyperlink.h"
#include "PluginBundle.h"
#include "PluginHost.h"
#include "QVXSharingCaptureInfo.h"
#include "QVXSharingCompletionProtocol.h"
#include "QVXSharingHostClasses.h"
#include "QVXSharingProgressDelegateProtocol.h"
#include "QVXSharingShareOptions.h"
#include "SlowWork.h"
#include "TavrinPluginXmlDataContext.h"
#include "TavrinPresentationFactory.h"
#include "TavrinShareEditorWindowController.h"
#include "TavrinErrorEquality.h"
#include "TavrinShareProfile.h"
#include "UploaderError.h"
#include "UploaderPresentationProvider.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>

#include <cmath>

namespace VorleskTavrin {
namespace {
const char documentType[] = "application/x-vorlesk-tavrin-document";

// Goes by the file name's extension and does not read the contents. The type has to be known to
// the MIME database; types derived from it count too.
bool isPluginDocument(const QUrl& url)
{
    return QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).inherits(QLatin1String(documentType));
}

bool isOfType(const QMimeType& type, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// Has to equal the code with which the editor ends on Continue, its own continueCode, also 1.
constexpr int editorContinueCode = 1;
// Handed to the host as the largest height when the profile asks for smaller videos.
constexpr int constrainedVideoHeight = 720;
} // namespace

// Null arguments select the shared instances; others are borrowed and must outlive the handler.
// m_self is a shared cell holding the handler's address: closures copy the cell, not the address,
// so they can see that the handler has gone.
TavrinShareHandler::TavrinShareHandler(UploaderProxy* proxy, UploaderStatusProvider* statusProvider)
    : m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy()),
      m_statusProvider(statusProvider ? statusProvider : &UploaderStatusProvider::sharedStatusProvider()),
      m_self(std::make_shared<TavrinShareHandler*>(this))
{
}

TavrinShareHandler::~TavrinShareHandler()
{
    *m_self = nullptr;
    // The login connection has the application as its context, not the handler, so it would not
    // end with the handler by itself.
    QObject::disconnect(m_loginCheck);
    // Deleted later rather than at once, so the handler can be destroyed from inside one of the
    // editor's own signals.
    if (m_editor)
        m_editor->deleteLater();
}

TavrinShareEditorWindowController* TavrinShareHandler::editorWindowController() const
{
    return m_editor;
}

// Reading the capture probes its files, which may take long, so it runs in
// the background; the share goes on on the GUI thread, whichever thread the
// host called from.
void TavrinShareHandler::storeThen(QVXSharingCaptureInfo* captureInfo,
                                   QVXSharingProgressDelegateProtocol* progressDelegate,
                                   QVXSharingProfileProtocol* profile, int product,
                                   std::function<void(TavrinShareHandler&)> next)
{
    // A profile of another class becomes null here; the share goes on without it, and later steps
    // test m_profile before use.
    auto* shareProfile = dynamic_cast<TavrinShareProfile*>(profile);
    if (shareProfile)
        shareProfile->setProduct(product);
    // The closures hold plain pointers, so the host must keep the capture, the delegate and the
    // profile alive until the share has ended.
    MainThread::runInBackground([self = m_self, captureInfo, progressDelegate, shareProfile, next = std::move(next)] {
        const TavrinPresentationPtr presentation = captureInfo ? presentationForCaptureInfo(*captureInfo) : nullptr;
        // A presentation exists only if captureInfo was not null, so the pointer can be followed
        // here. Other kinds of capture leave documentFiles null.
        const auto documentFiles = presentation && isPluginDocument(captureInfo->fileURL())
                                       ? std::make_shared<const PluginDocumentFiles>(captureInfo->fileURL(), *presentation)
                                       : nullptr;
        MainThread::post([self, captureInfo, progressDelegate, shareProfile, next, presentation, documentFiles] {
            TavrinShareHandler* handler = *self;
            if (!handler)
                return;
            // The members are set together on the GUI thread right before next runs, so that step
            // sees the values of one share. A capture that could not be read leaves m_presentation
            // null, which presentationIsShareable() refuses.
            handler->m_captureInfo = captureInfo;
            handler->m_progressDelegate = progressDelegate;
            handler->m_profile = shareProfile;
            handler->m_presentation = presentation;
            handler->m_documentFiles = documentFiles;
            next(*handler);
        });
    });
}

void TavrinShareHandler::shareCapture(QVXSharingCaptureInfo* captureInfo,
                                      QVXSharingProgressDelegateProtocol* progressDelegate,
                                      QVXSharingProfileProtocol* profile)
{
    // This route asks the user first; shareCaptureWithoutUI() asks the uploader's status instead.
    storeThen(captureInfo, progressDelegate, profile, TavrinShareProfile::Quimbly,
              [](TavrinShareHandler& handler) { handler.showPluginUImodally(); });
}

void TavrinShareHandler::shareCapture(QVXSharingCaptureInfo* captureInfo,
                                      QVXSharingProgressDelegateProtocol* progressDelegate,
                                      QVXSharingAuthenticationFlowSessionDelegateProtocol* authDelegate,
                                      QVXSharingProfileProtocol* profile)
{
    m_authDelegate = authDelegate;
    shareCapture(captureInfo, progressDelegate, profile);
}

void TavrinShareHandler::authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                                            QVXSharingProfileProtocol* profile, const QString& title,
                                                            const QString& description, QWidget* parentWindow)
{
    // The shorter form leaves quizzes out of the upload.
    authenticateWithCompletionDelegate(completionDelegate, profile, title, description, parentWindow, true);
}

void TavrinShareHandler::authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                                            QVXSharingProfileProtocol* profile, const QString& title,
                                                            const QString& description, QWidget* parentWindow,
                                                            bool shouldDisableQuizUpload)
{
    // The sheet's widgets belong to the GUI thread, as the host's window does.
    MainThread::runOrPost([self = m_self, completionDelegate, profile, title, description,
                           parentWindow = QPointer<QWidget>(parentWindow), shouldDisableQuizUpload] {
        // The window travels as a QPointer, so if it is destroyed before a posted call runs, the
        // sheet opens with a null parent instead of a dangling one.
        if (*self)
            (*self)->beginEditorSheet(completionDelegate, dynamic_cast<TavrinShareProfile*>(profile), title,
                                      description, parentWindow, shouldDisableQuizUpload);
    });
}

void TavrinShareHandler::beginEditorSheet(QVXSharingCompletionProtocol* completionDelegate,
                                          TavrinShareProfile* profile, const QString& title,
                                          const QString& description, QWidget* parentWindow,
                                          bool shouldDisableQuizUpload)
{
    m_completionDelegate = completionDelegate;
    m_profile = profile;
    if (m_profile)
        m_profile->setProduct(TavrinShareProfile::Vorlesk);
    m_parentWindow = parentWindow;
    // There is no capture on this route: an empty presentation takes the title and description,
    // the editor works on it, and sheetEndedWithReturnCode() reads the result back.
    m_presentation = std::make_shared<TavrinPresentation>();
    m_presentation->setTitle(title);
    m_presentation->setPresentationDescription(description);
    m_presentation->setShouldDisableQuizUpload(shouldDisableQuizUpload);
    // Deleting an open dialog does not emit finished(), so an earlier sheet is dropped without a
    // call to the delegate.
    delete m_editor;
    m_editor = new TavrinShareEditorWindowController(m_presentation.get(), m_profile, {});
    m_editor->setHelpDelegate(m_helpDelegate);
    // The editor is its own context, so the connection goes with it; m_self covers a handler that
    // goes first.
    QObject::connect(m_editor, &QDialog::finished, m_editor, [self = m_self](int code) {
        if (*self)
            (*self)->sheetEndedWithReturnCode(code);
    });
    m_editor->beginSheet(parentWindow);
}

void TavrinShareHandler::shareCaptureWithoutUI(QVXSharingCaptureInfo* captureInfo,
                                               QVXSharingProgressDelegateProtocol* progressDelegate,
                                               QVXSharingProfileProtocol* profile)
{
    storeThen(captureInfo, progressDelegate, profile, TavrinShareProfile::Vorlesk,
              [](TavrinShareHandler& handler) { handler.askUploaderStatus(); });
}

void TavrinShareHandler::askUploaderStatus()
{
    // Opens a new request; handleUploadRequest() takes the first answer to it and ignores later
    // ones.
    m_uploadRequestHandled = false;
    m_statusProvider->uploaderStatusWithCompletion(
        [self = m_self](int status, const std::optional<TavrinError>& unusableBecause) {
            // The answer may come on whatever thread the provider uses; posting it keeps the flag
            // and the members to the GUI thread.
            MainThread::post([self, status, unusableBecause] {
                if (*self)
                    (*self)->handleUploadRequest(status, unusableBecause);
            });
        });
}

void TavrinShareHandler::setHelpDelegate(QVXSharingHelpDelegate* helpDelegate)
{
    MainThread::runOrPost([self = m_self, helpDelegate] {
        TavrinShareHandler* handler = *self;
        if (!handler)
            return;
        handler->m_helpDelegate = helpDelegate;
        // An editor gets the delegate when it is made, so one that is already open has to be told
        // as well.
        if (handler->m_editor)
            handler->m_editor->setHelpDelegate(helpDelegate);
    });
}

// Answers null for a file that is neither a plugin document nor one of the listed movie and image
// types. storeThen() calls it on a background thread, so it must keep away from the handler's
// members and from widgets.
TavrinPresentationPtr TavrinShareHandler::presentationForCaptureInfo(const QVXSharingCaptureInfo& captureInfo)
{
    const SlowWork probe("reading a capture to share");
    const QUrl url = captureInfo.fileURL();
    const QString path = url.toLocalFile();
    // A document comes back as stored: the capture's title and the times set at the end are not
    // applied to it.
    if (isPluginDocument(url))
        return presentationStoredAtFileURL(url);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    auto presentation = std::make_shared<TavrinPresentation>();
    if (isOfType(type, {"video/mp4", "video/quicktime"})) {
        const MovieProperties movie(path);
        // Seconds become whole milliseconds, rounded: 12.3456 gives 12346. The clamp comes before
        // the cast, since a negative length would turn into a huge unsigned number. With 0.0 as
        // the first argument, std::max also turns NaN into 0.
        const auto duration = quint64(std::llround(std::max(0.0, movie.durationInSeconds()) * 1000.0));
        presentation->addScreenRecordingFile(url, duration, movie.naturalSize().width(), movie.naturalSize().height());
        // The end of the trim is the full length and the start is 0, so the movie begins
        // untrimmed.
        presentation->setEndTrimTime(duration);
        presentation->setCaptureType(TavrinCaptureTypeVideo);
    } else if (isOfType(type, {"image/png", "image/jpeg", "image/gif"})) {
        // An image whose size cannot be read reports -1 by -1, which is stored as 0 by 0.
        const QSize size = QImageReader(path).size();
        presentation->addImageFile(url, std::max(0, size.width()), std::max(0, size.height()));
        presentation->setCaptureType(TavrinCaptureTypeImage);
    } else {
        return nullptr;
    }
    presentation->setTitle(captureInfo.title());
    // Kept in UTC; presentationPassedOffToUploader() later gives this time to the listener that
    // waits for the link.
    presentation->setStartTime(QDateTime::currentDateTimeUtc());
    presentation->setStartTrimTime(0);
    return presentation;
}

TavrinPresentationPtr TavrinShareHandler::presentationStoredAtFileURL(const QUrl& url)
{
    return TavrinPresentationFactory(std::make_shared<TavrinPluginXmlDataContext>(url)).presentation();
}

void TavrinShareHandler::showPluginUImodally()
{
    std::optional<TavrinError> error;
    // Checked before the window opens, so a capture that cannot be shared fails before the user
    // has filled in a form for it.
    if (!presentationIsShareable(&error)) {
        reportFailure(error);
        return;
    }
    delete m_editor;
    m_editor = new TavrinShareEditorWindowController(m_presentation.get(), m_profile, {});
    m_editor->setHelpDelegate(m_helpDelegate);
    // Blocks in the dialog's event loop until the user decides. Title and description need no
    // copying back, since the editor works on m_presentation itself.
    if (m_editor->showWindowModally() == editorContinueCode)
        uploadPresentation();
    else
        reportCancelled();
}

void TavrinShareHandler::sheetEndedWithReturnCode(int returnCode)
{
    // Without a completion delegate there is nobody to tell, and this route uploads nothing
    // itself.
    if (!m_completionDelegate)
        return;
    if (returnCode != editorContinueCode) {
        m_completionDelegate->userDidCancel();
        return;
    }
    QVXSharingHostClasses* host = PluginHost::hostClasses();
    // The options need both a delegate that takes them and a host that can make them; otherwise
    // the delegate gets the title and description alone.
    if (!m_completionDelegate->answersUserDidSubmitPresentationWithShareOptions() || !host) {
        m_completionDelegate->userDidSubmitPresentation(m_presentation->title(), m_presentation->presentationDescription());
        return;
    }
    const std::unique_ptr<QVXSharingShareOptions> options = host->newShareOptions();
    options->setPresentationTitle(m_presentation->title());
    options->setPresentationDescription(m_presentation->presentationDescription());
    // 720 if the profile asks for smaller videos, 0 if it does not or if there is no profile.
    options->setMaxVideoHeight(m_profile && m_profile->constrainVideoSize() ? constrainedVideoHeight : 0);
    // Optional on the host's side, so it is asked before it is set.
    if (options->answersSetIncludeQuiz())
        options->setIncludeQuiz(m_profile && m_profile->includeQuiz());
    const TavrinAuthenticationInfoPtr login = m_profile ? m_profile->authInfo() : nullptr;
    options->setUserEmail(login ? login->email() : QString());
    m_completionDelegate->userDidSubmitPresentationWithShareOptions(*options);
}

void TavrinShareHandler::handleUploadRequest(int status, const std::optional<TavrinError>& unusableBecause)
{
    // A late answer after the time-out must not start a share that the
    // host was already told had ended.
    if (m_uploadRequestHandled)
        return;
    m_uploadRequestHandled = true;
    // A service that refused this user, or is not there at all, is a
    // failure the host can name; versions that differ, or no answer in
    // time, end the share as cancelled.
    if (status == UploaderStatusProvider::Unusable &&
        isEqualToTavrinError(unusableBecause, UploaderError::uploaderUnavailableError())) {
        reportFailure(unusableBecause);
        return;
    }
    if (status == UploaderStatusProvider::Unusable) {
        reportCancelled();
        return;
    }
    uploadOnceTheLoginIsChecked();
}

// A profile the host has just restored may still be checking its remembered
// login: the login's code comes with the check's answer.
void TavrinShareHandler::uploadOnceTheLoginIsChecked()
{
    // Runs once from handleUploadRequest() and again whenever the profile reports a change. While
    // the status is Authenticating it keeps waiting on the one connection made; once the check is
    // over, whatever its answer, the share goes on.
    if (m_profile && m_profile->authenticationStatus() == TavrinShareProfile::Authenticating) {
        if (!m_waitingForLoginCheck) {
            m_waitingForLoginCheck = true;
            m_loginCheck = QObject::connect(
                m_profile, &TavrinShareProfile::isValidChanged, QCoreApplication::instance(),
                [self = m_self] {
                    // A call that was queued before the disconnect can still arrive; the lowered
                    // flag keeps it from starting a second upload.
                    if (*self && (*self)->m_waitingForLoginCheck)
                        (*self)->uploadOnceTheLoginIsChecked();
                },
                Qt::QueuedConnection);
        }
        // The answer may have come before the connection was made.
        if (m_profile->authenticationStatus() == TavrinShareProfile::Authenticating)
            return;
    }
    m_waitingForLoginCheck = false;
    QObject::disconnect(m_loginCheck);
    std::optional<TavrinError> error;
    // On the route without the editor this is the first test of the presentation, so an unreadable
    // capture is reported here.
    if (!presentationIsShareable(&error)) {
        reportFailure(error);
        return;
    }
    uploadPresentation();
}

void TavrinShareHandler::uploadPresentation()
{
    // Without a folder for the copies the share ends as a failure that carries no error.
    const std::optional<QString> directory = TavrinCopyFilesOperation::shareCopyDirectory();
    if (!directory) {
        presentationPassedOffToUploader(false, std::nullopt);
        return;
    }
    // The paths are collected on the GUI thread, so the background copy does not touch
    // m_presentation.
    QList<QUrl> files;
    for (const TavrinFilePtr& file : m_presentation->allFiles())
        files.append(file->path());
    m_fileCopyOperation = std::make_shared<TavrinCopyFilesOperation>();
    // The closure shares ownership of the operation and of the document's files, so both last
    // until the copy is done even if the handler is destroyed or takes up another share.
    MainThread::runInBackground([self = m_self, operation = m_fileCopyOperation, files, directory = *directory,
                                 documentFiles = m_documentFiles] {
        operation->copyFiles(
            files, directory,
            [self](qint64 totalBytes, qint64 bytesDone, double fraction) {
                // The copy reports total, done and fraction, while the delegate takes the fraction
                // first and the total last; mind the order when changing either side.
                MainThread::post([self, totalBytes, bytesDone, fraction] {
                    TavrinShareHandler* handler = *self;
                    if (handler && handler->m_progressDelegate && handler->m_progressDelegate->answersShareUpdateProgress())
                        handler->m_progressDelegate->shareUpdateProgress(float(fraction), handler->m_profile,
                                                                         handler->m_captureInfo, bytesDone, totalBytes);
                });
            },
            [self, directory](bool copied) {
                MainThread::post([self, copied, directory] {
                    if (*self)
                        (*self)->copyFinished(copied, directory);
                });
            },
            documentFiles ? documentFiles->openedFiles() : QHash<QUrl, int>());
    });
}

void TavrinShareHandler::copyFinished(bool copied, const QString& directory)
{
    const QList<TavrinFilePtr> files = m_presentation->allFiles();
    // A failed copy may have left some files behind, so the whole folder goes before the failure
    // is reported.
    if (!copied) {
        QDir(directory).removeRecursively();
        presentationPassedOffToUploader(false, std::nullopt);
        return;
    }
    // From here on the presentation points at the copies. The name is worked out from the source
    // path before setPath() replaces it, and it must follow the rule by which the copy named its
    // files.
    for (const TavrinFilePtr& file : files)
        file->setPath(QUrl::fromLocalFile(QDir(directory).filePath(TavrinCopyFileOperation::copiedFilenameForFile(file->path()))));
    // Without a share profile the service gets a null upload profile and a null login.
    UploaderPresentationProvider(*m_proxy).uploadPresentation(
        m_presentation, m_profile ? m_profile->profile() : nullptr, m_profile ? m_profile->authInfo() : nullptr,
        [self = m_self, directory](bool accepted, const std::optional<TavrinError>& error) {
            MainThread::post([self, accepted, error, directory] {
                // The service owns the files it took, and refused ones were
                // removed: the share's own folder is done with.
                QDir(directory).removeRecursively();
                // The folder is removed before this test, so the clean-up happens even when the
                // handler has gone.
                if (*self)
                    (*self)->presentationPassedOffToUploader(accepted, error);
            });
        });
}

void TavrinShareHandler::presentationPassedOffToUploader(bool accepted, const std::optional<TavrinError>& error)
{
    // A failure to make the folder or to copy ends here too, with accepted false and no error.
    if (!accepted) {
        reportFailure(error);
        return;
    }
    // Listening starts once the service has taken the presentation; the start time tells the
    // listener which one to wait for.
    m_listener = HalvornTavrinUrlListener::initWithPresentationStartTime(m_presentation->startTime());
    m_listener->listenForUrl(
        [self = m_self](const QString& link, bool isHalvornCloud, const QString& serverMessage) {
            MainThread::post([self, link, isHalvornCloud, serverMessage] {
                if (*self)
                    (*self)->linkFound(link, isHalvornCloud, serverMessage);
            });
        },
        [self = m_self] {
            if (*self)
                (*self)->linkTimedOut();
        });
}

void TavrinShareHandler::linkFound(const QString& link, bool isHalvornCloud, const QString& serverMessage)
{
    whenServerKnown(link, serverMessage, [link, isHalvornCloud, serverMessage](TavrinShareHandler& handler, const QUrl& server) {
        handler.tellLinkFound(link, isHalvornCloud, serverMessage, server);
    });
}

void TavrinShareHandler::tellLinkFound(const QString& link, bool isHalvornCloud, const QString& serverMessage,
                                       const QUrl& connectedServer)
{
    // The link is on the clipboard before a delegate hears of the success, so the host can already
    // count on it. An application without a clipboard skips this.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    // A delegate can be told twice: first through this optional call, which also says whether the
    // link is a cloud link, then through the general one below. For a cloud link the first text is
    // the bare link.
    if (m_progressDelegate && m_progressDelegate->answersShareCompletedSuccessfullyWithMessage()) {
        const QString message = isHalvornCloud
                                    ? NSAttributedStringHyperlink::plainText(link)
                                    : presentationSubmittedMessageWithUrl(link, false, serverMessage, connectedServer);
        m_progressDelegate->shareCompletedSuccessfullyWithMessage(message, isHalvornCloud);
    }
    // Made anew because a cloud link reads differently here: the submitted sentence followed by
    // "View your media."
    const QString message = presentationSubmittedMessageWithUrl(link, isHalvornCloud, serverMessage, connectedServer);
    // Set before the general report, so the delegate finds the address in the capture it is
    // handed.
    if (m_captureInfo && m_captureInfo->answersSetUploadURL())
        m_captureInfo->setUploadURL(QUrl(link));
    if (m_progressDelegate)
        m_progressDelegate->shareCompletedSuccessfully(m_profile, m_captureInfo, message);
}

void TavrinShareHandler::linkTimedOut()
{
    // Counts as a success: the service has accepted the presentation, and just its link is
    // unknown, so the message leads to the server instead.
    whenServerKnown(QString(), QString(), [](TavrinShareHandler& handler, const QUrl& server) {
        if (handler.m_progressDelegate)
            handler.m_progressDelegate->shareCompletedSuccessfully(
                handler.m_profile, handler.m_captureInfo,
                handler.presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QString(), server));
    });
}

// A message without a link points at the server, which only the service can
// name: it is asked in the background, and the message made on the GUI thread.
void TavrinShareHandler::whenServerKnown(const QString& link, const QString& serverMessage,
                                         std::function<void(TavrinShareHandler&, const QUrl&)> then)
{
    // A link or a message from the server settles the text, so the service need not be asked. An
    // empty message that is not null still counts as a message, the same test as in
    // presentationSubmittedMessageWithUrl().
    if (!link.isEmpty() || !serverMessage.isNull()) {
        then(*this, QUrl());
        return;
    }
    // The provider's pointer is copied, so the background work does not go through the handler;
    // the provider itself must still be alive then.
    MainThread::runInBackground([self = m_self, statusProvider = m_statusProvider, then = std::move(then)] {
        const QUrl server = statusProvider->serverURLConnectedTo();
        MainThread::post([self, server, then] {
            if (*self)
                then(**self, server);
        });
    });
}

// Picks by precedence: the server's own message, then a cloud link, then a login link, then the
// plain sentence.
QString TavrinShareHandler::presentationSubmittedMessageWithUrl(const QString& link, bool isQvxCloudUrl,
                                                                const QString& errorMessage,
                                                                const QUrl& connectedServer) const
{
    // Replaces the whole text, the sentence that the presentation was submitted included.
    if (!errorMessage.isNull())
        return NSAttributedStringHyperlink::plainText(errorMessage);
    QString message = NSAttributedStringHyperlink::plainText(
        PluginBundle::localized("Your presentation was submitted to Halvorn Tavrin."));
    if (isQvxCloudUrl)
        return message + NSAttributedStringHyperlink::hyperlinkFromString(PluginBundle::localized(" View your media."),
                                                                           QUrl(link));
    // The link wins over the server. With neither, as when the service names no server after a
    // time-out, the sentence stands alone without a login link.
    const QUrl target = link.isEmpty() ? connectedServer : QUrl(link);
    if (target.isEmpty())
        return message;
    return message + NSAttributedStringHyperlink::hyperlinkFromString(PluginBundle::localized(" Log in to the server"), target) +
           NSAttributedStringHyperlink::plainText(PluginBundle::localized(" to check the status of the presentation."));
}

bool TavrinShareHandler::presentationIsShareable(std::optional<TavrinError>* error) const
{
    // error must point to an optional, as it is read below. An absent presentation leaves it as it
    // was, so the callers, who start with an empty one, report a failure without a reason.
    if (!m_presentation || !m_presentation->isValidWithError(error))
        return false;
    // A document's files were opened and checked when it was read.
    if (m_documentFiles)
        *error = m_documentFiles->refusal();
    // A refusal from the document's files fails the check even though the presentation itself was
    // valid.
    return !*error;
}

void TavrinShareHandler::reportFailure(const std::optional<TavrinError>& error)
{
    // The error may be empty; the delegate is told of the failure all the same.
    if (m_progressDelegate)
        m_progressDelegate->shareFailed(m_profile, m_captureInfo, error);
}

void TavrinShareHandler::reportCancelled()
{
    // Cancelling is an optional call, so a delegate that does not answer it hears nothing.
    if (m_progressDelegate && m_progressDelegate->answersShareCancelled())
        m_progressDelegate->shareCancelled(m_profile, m_captureInfo);
}

} // namespace VorleskTavrin
