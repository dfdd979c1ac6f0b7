#pragma once

#include "HalvornTavrinUrlListener.h"
#include "PluginDocumentFiles.h"
#include "QVXSharingShareHandlerProtocol.h"
#include "TavrinCopyFilesOperation.h"
#include "TavrinError.h"
#include "TavrinPresentation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class UploaderProxy;

namespace VorleskTavrin {

class TavrinShareEditorWindowController;
class TavrinShareProfile;
class UploaderStatusProvider;

// Carries out one share for the host: builds the presentation from the
// capture, copies and hands the files to the uploader service, and tells the
// host how it went and where the presentation can be seen. The host may call
// from any thread: the calls return at once and the share goes on on the GUI
// thread, where the host's delegates are called.
class TavrinShareHandler : public QVXSharingShareHandlerProtocol
{
public:
    // Defaults to the shared proxy and status provider.
    explicit TavrinShareHandler(UploaderProxy* proxy = nullptr, UploaderStatusProvider* statusProvider = nullptr);
    ~TavrinShareHandler() override;

    void shareCapture(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                      QVXSharingProfileProtocol* profile) override;
    void authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                            QVXSharingProfileProtocol* profile, const QString& title,
                                            const QString& description, QWidget* parentWindow) override;
    void authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                            QVXSharingProfileProtocol* profile, const QString& title,
                                            const QString& description, QWidget* parentWindow,
                                            bool shouldDisableQuizUpload) override;
    void shareCaptureWithoutUI(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                               QVXSharingProfileProtocol* profile) override;
    void shareCapture(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                      QVXSharingAuthenticationFlowSessionDelegateProtocol* authDelegate,
                      QVXSharingProfileProtocol* profile) override;
    void setHelpDelegate(QVXSharingHelpDelegate* helpDelegate) override;

    static TavrinPresentationPtr presentationForCaptureInfo(const QVXSharingCaptureInfo& captureInfo);
    static TavrinPresentationPtr presentationStoredAtFileURL(const QUrl& url);
    void showPluginUImodally();
    void sheetEndedWithReturnCode(int returnCode);
    // Status 0 comes with the reason the service cannot be used, when it gave one.
    void handleUploadRequest(int status, const std::optional<TavrinError>& unusableBecause = std::nullopt);
    void uploadPresentation();
    void presentationPassedOffToUploader(bool accepted, const std::optional<TavrinError>& error);
    // Without a link the message points at connectedServer, when there is one.
    QString presentationSubmittedMessageWithUrl(const QString& link, bool isQvxCloudUrl, const QString& errorMessage,
                                                const QUrl& connectedServer) const;

    const TavrinPresentationPtr& presentation() const { return m_presentation; }
    TavrinShareProfile* profile() const { return m_profile; }
    TavrinShareEditorWindowController* editorWindowController() const;

private:
    void storeThen(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                   QVXSharingProfileProtocol* profile, int product, std::function<void(TavrinShareHandler&)> next);
    void beginEditorSheet(QVXSharingCompletionProtocol* completionDelegate, TavrinShareProfile* profile,
                          const QString& title, const QString& description, QWidget* parentWindow,
                          bool shouldDisableQuizUpload);
    void askUploaderStatus();
    void uploadOnceTheLoginIsChecked();
    bool presentationIsShareable(std::optional<TavrinError>* error) const;
    void reportFailure(const std::optional<TavrinError>& error);
    void reportCancelled();
    void copyFinished(bool copied, const QString& directory);
    void linkFound(const QString& link, bool isHalvornCloud, const QString& serverMessage);
    void linkTimedOut();
    void tellLinkFound(const QString& link, bool isHalvornCloud, const QString& serverMessage,
                       const QUrl& connectedServer);
    void whenServerKnown(const QString& link, const QString& serverMessage,
                         std::function<void(TavrinShareHandler&, const QUrl&)> then);

    UploaderProxy* m_proxy;
    UploaderStatusProvider* m_statusProvider;
    QVXSharingProgressDelegateProtocol* m_progressDelegate = nullptr;
    QVXSharingCompletionProtocol* m_completionDelegate = nullptr;
    TavrinShareProfile* m_profile = nullptr;
    QVXSharingCaptureInfo* m_captureInfo = nullptr;
    QVXSharingAuthenticationFlowSessionDelegateProtocol* m_authDelegate = nullptr;
    std::shared_ptr<TavrinCopyFilesOperation> m_fileCopyOperation;
    TavrinPresentationPtr m_presentation;
    // The files of a plug-in document, held open from reading to copying.
    std::shared_ptr<const PluginDocumentFiles> m_documentFiles;
    QPointer<QWidget> m_parentWindow;
    QPointer<TavrinShareEditorWindowController> m_editor;
    QVXSharingHelpDelegate* m_helpDelegate = nullptr;
    QMetaObject::Connection m_loginCheck;
    bool m_waitingForLoginCheck = false;
    std::shared_ptr<HalvornTavrinUrlListener> m_listener;
    bool m_uploadRequestHandled = false;
    // Work queued elsewhere finds out whether the handler is still there.
    std::shared_ptr<TavrinShareHandler*> m_self;
};

} // namespace VorleskTavrin
