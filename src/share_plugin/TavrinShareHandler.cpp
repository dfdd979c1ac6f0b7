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
#include "TavrinPluginXmlDataContext.h"
#include "TavrinPresentationFactory.h"
#include "TavrinShareEditorWindowController.h"
#include "TavrinShareProfile.h"
#include "UploaderPresentationProvider.h"
#include "UploaderProxy.h"
#include "UploaderStatusProvider.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>

#include <cmath>

namespace VorleskTavrin {
namespace {
const char documentType[] = "application/x-vorlesk-tavrin-document";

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

constexpr int editorContinueCode = 1;
constexpr int constrainedVideoHeight = 720;
} // namespace

TavrinShareHandler::TavrinShareHandler(UploaderProxy* proxy, UploaderStatusProvider* statusProvider)
    : m_proxy(proxy ? proxy : &UploaderProxy::sharedProxy()),
      m_statusProvider(statusProvider ? statusProvider : &UploaderStatusProvider::sharedStatusProvider()),
      m_self(std::make_shared<TavrinShareHandler*>(this))
{
}

TavrinShareHandler::~TavrinShareHandler()
{
    *m_self = nullptr;
    if (m_editor)
        m_editor->deleteLater();
}

TavrinShareEditorWindowController* TavrinShareHandler::editorWindowController() const
{
    return m_editor;
}

void TavrinShareHandler::store(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                               QVXSharingProfileProtocol* profile, int product)
{
    m_captureInfo = captureInfo;
    m_progressDelegate = progressDelegate;
    m_profile = dynamic_cast<TavrinShareProfile*>(profile);
    if (m_profile)
        m_profile->setProduct(product);
    m_presentation = captureInfo ? presentationForCaptureInfo(*captureInfo) : nullptr;
    m_documentFiles = m_presentation && isPluginDocument(captureInfo->fileURL())
                          ? std::make_shared<const PluginDocumentFiles>(captureInfo->fileURL(), *m_presentation)
                          : nullptr;
}

void TavrinShareHandler::shareCapture(QVXSharingCaptureInfo* captureInfo,
                                      QVXSharingProgressDelegateProtocol* progressDelegate,
                                      QVXSharingProfileProtocol* profile)
{
    store(captureInfo, progressDelegate, profile, TavrinShareProfile::Quimbly);
    showPluginUImodally();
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
    authenticateWithCompletionDelegate(completionDelegate, profile, title, description, parentWindow, true);
}

void TavrinShareHandler::authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                                            QVXSharingProfileProtocol* profile, const QString& title,
                                                            const QString& description, QWidget* parentWindow,
                                                            bool shouldDisableQuizUpload)
{
    m_completionDelegate = completionDelegate;
    m_profile = dynamic_cast<TavrinShareProfile*>(profile);
    if (m_profile)
        m_profile->setProduct(TavrinShareProfile::Vorlesk);
    m_parentWindow = parentWindow;
    m_presentation = std::make_shared<TavrinPresentation>();
    m_presentation->setTitle(title);
    m_presentation->setPresentationDescription(description);
    m_presentation->setShouldDisableQuizUpload(shouldDisableQuizUpload);
    delete m_editor;
    m_editor = new TavrinShareEditorWindowController(m_presentation.get(), m_profile, {});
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
    store(captureInfo, progressDelegate, profile, TavrinShareProfile::Vorlesk);
    m_uploadRequestHandled = false;
    m_statusProvider->uploaderStatusWithCompletion([self = m_self](int status) {
        MainThread::post([self, status] {
            if (*self)
                (*self)->handleUploadRequest(status);
        });
    });
}

void TavrinShareHandler::setHelpDelegate(QVXSharingHelpDelegate* helpDelegate)
{
    if (m_editor)
        m_editor->setHelpDelegate(helpDelegate);
}

TavrinPresentationPtr TavrinShareHandler::presentationForCaptureInfo(const QVXSharingCaptureInfo& captureInfo)
{
    const QUrl url = captureInfo.fileURL();
    const QString path = url.toLocalFile();
    if (isPluginDocument(url))
        return presentationStoredAtFileURL(url);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    auto presentation = std::make_shared<TavrinPresentation>();
    if (isOfType(type, {"video/mp4", "video/quicktime"})) {
        const MovieProperties movie(path);
        const auto duration = quint64(std::llround(std::max(0.0, movie.durationInSeconds()) * 1000.0));
        presentation->addScreenRecordingFile(url, duration, movie.naturalSize().width(), movie.naturalSize().height());
        presentation->setEndTrimTime(duration);
        presentation->setCaptureType(TavrinCaptureTypeVideo);
    } else if (isOfType(type, {"image/png", "image/jpeg", "image/gif"})) {
        const QSize size = QImageReader(path).size();
        presentation->addImageFile(url, std::max(0, size.width()), std::max(0, size.height()));
        presentation->setCaptureType(TavrinCaptureTypeImage);
    } else {
        return nullptr;
    }
    presentation->setTitle(captureInfo.title());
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
    if (!presentationIsShareable(&error)) {
        reportFailure(error);
        return;
    }
    // The window is made on the GUI thread, whichever thread the host called from.
    MainThread::runAndWait([this] {
        delete m_editor;
        m_editor = new TavrinShareEditorWindowController(m_presentation.get(), m_profile, {});
    });
    if (m_editor->showWindowModally() == editorContinueCode)
        uploadPresentation();
    else
        reportCancelled();
}

void TavrinShareHandler::sheetEndedWithReturnCode(int returnCode)
{
    if (!m_completionDelegate)
        return;
    if (returnCode != editorContinueCode) {
        m_completionDelegate->userDidCancel();
        return;
    }
    QVXSharingHostClasses* host = PluginHost::hostClasses();
    if (!m_completionDelegate->answersUserDidSubmitPresentationWithShareOptions() || !host) {
        m_completionDelegate->userDidSubmitPresentation(m_presentation->title(), m_presentation->presentationDescription());
        return;
    }
    const std::unique_ptr<QVXSharingShareOptions> options = host->newShareOptions();
    options->setPresentationTitle(m_presentation->title());
    options->setPresentationDescription(m_presentation->presentationDescription());
    options->setMaxVideoHeight(m_profile && m_profile->constrainVideoSize() ? constrainedVideoHeight : 0);
    if (options->answersSetIncludeQuiz())
        options->setIncludeQuiz(m_profile && m_profile->includeQuiz());
    const TavrinAuthenticationInfoPtr login = m_profile ? m_profile->authInfo() : nullptr;
    options->setUserEmail(login ? login->email() : QString());
    m_completionDelegate->userDidSubmitPresentationWithShareOptions(*options);
}

void TavrinShareHandler::handleUploadRequest(int status)
{
    // A late answer after the time-out must not start a share that the
    // host was already told had ended.
    if (m_uploadRequestHandled)
        return;
    m_uploadRequestHandled = true;
    if (status == UploaderStatusProvider::Unusable) {
        reportCancelled();
        return;
    }
    std::optional<TavrinError> error;
    if (!presentationIsShareable(&error)) {
        reportFailure(error);
        return;
    }
    uploadPresentation();
}

void TavrinShareHandler::uploadPresentation()
{
    const std::optional<QString> directory = TavrinCopyFilesOperation::shareCopyDirectory();
    if (!directory) {
        presentationPassedOffToUploader(false, std::nullopt);
        return;
    }
    QList<QUrl> files;
    for (const TavrinFilePtr& file : m_presentation->allFiles())
        files.append(file->path());
    m_fileCopyOperation = std::make_shared<TavrinCopyFilesOperation>();
    MainThread::runInBackground([self = m_self, operation = m_fileCopyOperation, files, directory = *directory,
                                 documentFiles = m_documentFiles] {
        operation->copyFiles(
            files, directory,
            [self](qint64 totalBytes, qint64 bytesDone, double fraction) {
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
    if (!copied) {
        QDir(directory).removeRecursively();
        presentationPassedOffToUploader(false, std::nullopt);
        return;
    }
    for (const TavrinFilePtr& file : files)
        file->setPath(QUrl::fromLocalFile(QDir(directory).filePath(TavrinCopyFileOperation::copiedFilenameForFile(file->path()))));
    UploaderPresentationProvider(*m_proxy).uploadPresentation(
        m_presentation, m_profile ? m_profile->profile() : nullptr, m_profile ? m_profile->authInfo() : nullptr,
        [self = m_self, directory](bool accepted, const std::optional<TavrinError>& error) {
            MainThread::post([self, accepted, error, directory] {
                // The service owns the files it took, and refused ones were
                // removed: the share's own folder is done with.
                QDir(directory).removeRecursively();
                if (*self)
                    (*self)->presentationPassedOffToUploader(accepted, error);
            });
        });
}

void TavrinShareHandler::presentationPassedOffToUploader(bool accepted, const std::optional<TavrinError>& error)
{
    if (!accepted) {
        reportFailure(error);
        return;
    }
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
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    if (m_progressDelegate && m_progressDelegate->answersShareCompletedSuccessfullyWithMessage()) {
        const QString message = isHalvornCloud ? NSAttributedStringHyperlink::plainText(link)
                                               : presentationSubmittedMessageWithUrl(link, false, serverMessage);
        m_progressDelegate->shareCompletedSuccessfullyWithMessage(message, isHalvornCloud);
    }
    const QString message = presentationSubmittedMessageWithUrl(link, isHalvornCloud, serverMessage);
    if (m_captureInfo && m_captureInfo->answersSetUploadURL())
        m_captureInfo->setUploadURL(QUrl(link));
    if (m_progressDelegate)
        m_progressDelegate->shareCompletedSuccessfully(m_profile, m_captureInfo, message);
}

void TavrinShareHandler::linkTimedOut()
{
    if (m_progressDelegate)
        m_progressDelegate->shareCompletedSuccessfully(m_profile, m_captureInfo,
                                                       presentationSubmittedMessageWithUrl(QStringLiteral(""), false, QString()));
}

QString TavrinShareHandler::presentationSubmittedMessageWithUrl(const QString& link, bool isQvxCloudUrl,
                                                                const QString& errorMessage) const
{
    if (!errorMessage.isNull())
        return NSAttributedStringHyperlink::plainText(errorMessage);
    QString message = NSAttributedStringHyperlink::plainText(
        PluginBundle::localized("Your presentation was submitted to Halvorn Tavrin."));
    if (isQvxCloudUrl)
        return message + NSAttributedStringHyperlink::hyperlinkFromString(PluginBundle::localized(" View your media."),
                                                                           QUrl(link));
    const QUrl target = link.isEmpty() ? m_statusProvider->serverURLConnectedTo() : QUrl(link);
    if (target.isEmpty())
        return message;
    return message + NSAttributedStringHyperlink::hyperlinkFromString(PluginBundle::localized(" Log in to the server"), target) +
           NSAttributedStringHyperlink::plainText(PluginBundle::localized(" to check the status of the presentation."));
}

bool TavrinShareHandler::presentationIsShareable(std::optional<TavrinError>* error) const
{
    if (!m_presentation || !m_presentation->isValidWithError(error))
        return false;
    // A document's files were opened and checked when it was read.
    if (m_documentFiles)
        *error = m_documentFiles->refusal();
    return !*error;
}

void TavrinShareHandler::reportFailure(const std::optional<TavrinError>& error)
{
    if (m_progressDelegate)
        m_progressDelegate->shareFailed(m_profile, m_captureInfo, error);
}

void TavrinShareHandler::reportCancelled()
{
    if (m_progressDelegate && m_progressDelegate->answersShareCancelled())
        m_progressDelegate->shareCancelled(m_profile, m_captureInfo);
}

} // namespace VorleskTavrin
