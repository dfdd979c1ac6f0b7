#pragma once

#include "CodecVerdictCache.h"
#include "PresentationSubmissionProtocol.h"
#include "Presenter.h"
#include "Profile.h"
#include "ProfileSelectorViewControllerDelegate.h"
#include "UploadListItem.h"
#include "UploadListItemPresentationDelegate.h"
#include "ViewController.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProgressViewController;
class TavrinAlert;
class QMimeData;
class QPushButton;
class QTableWidget;

// The batch upload list: existing videos and images brought in by the file
// dialog or by dropping them, each prepared four at a time, edited, removed
// and submitted; on a portable drive, the recordings saved there.
class UploadListViewController : public ViewController,
                                 public UploadListItemPresentationDelegate,
                                 public ProfileSelectorViewControllerDelegate {
    Q_OBJECT

public:
    enum class PresentationTypes { videoOnly = 0, imageOnly = 1, mixMedia = 2 };
    using SubmissionFactory = std::function<std::unique_ptr<PresentationSubmissionProtocol>()>;
    using Preparation = std::function<TavrinPresentationPtr(const QString& path, std::optional<TavrinError>& error)>;

    explicit UploadListViewController(QWidget* parent = nullptr);

    // Where submissions are handed over; the uploader service unless replaced.
    void setSubmissionFactory(SubmissionFactory factory) { m_submissionFactory = std::move(factory); }
    // How a file becomes a presentation on a worker; the media importer unless replaced.
    void setPreparation(Preparation preparation) { m_preparation = std::move(preparation); }

    const std::vector<UploadListItemPtr>& uploadListItems() const { return m_uploadListItems; }
    // Called after a login made from the list, by the window that opened it.
    void setLoginCompletion(std::function<void()> completion) { m_loginCompletion = std::move(completion); }

    void viewDidLoad();
    void addMedia();
    void viewMediaRequirements();
    void closeDialog();
    // Drags of local files: the operation a drop would get (copy while a file's codec test is under
    // way), and the drop itself.
    Qt::DropAction validateDrop(const QMimeData* data) const;
    bool acceptDrop(const QMimeData* data);
    void importVideo(const QList<QUrl>& urls);

    void uploadPresentation(const TavrinPresentationPtr& presentation) override;
    void removeUploadListItem(const UploadListItemPtr& item) override;
    void editTitleAndDescription(const UploadListItemPtr& item) override;

    void submitAll();
    void updateLoginState();
    void selected(const std::optional<Profile>& profile) override;
    PresentationTypes currentSubmissionPresentationTypes() const;
    void fetchProfilesForSubmissionList();
    void showProfileSelector();
    void submitPresentations(const Profile& profile);

    bool supportsImageProfiles() const;
    QStringList acceptedExtensions() const;
    std::vector<TavrinPresentationPtr> submittablePresentations() const;
    void updateSubmitAllState();
    // True when the platform's codec list of the file rules it out.
    static bool fileHasInvalidCodec(const QString& path);

protected:
    void prepare(StoryboardSegue& segue, QObject* sender) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static void registerSegues();
    void setupUi();
    void updateUSBPresentations();
    void reloadData();
    static QStringList removeInvalidFiles(const QList<QUrl>& urls, const QStringList& known,
                                          const QStringList& extensions,
                                          const CodecVerdictCache::Verdicts& verdicts);
    QStringList draggedCandidates(const QMimeData* data) const;
    void appendImported(const QStringList& paths);
    void processVideos();
    void finishPreparation(const UploadListItemPtr& item, const TavrinPresentationPtr& presentation,
                           const std::optional<TavrinError>& error);
    bool contains(const UploadListItemPtr& item) const;
    void startSubmission(std::vector<TavrinPresentationPtr> presentations);
    void handOver(std::vector<TavrinPresentationPtr> presentations, const PresenterPtr& presenter);
    void presentationAnswered(const TavrinPresentationPtr& presentation, bool accepted,
                              const std::optional<TavrinError>& error, int answered, int total);
    void submissionEnded();
    void abandonSubmission();
    void showAlertSheet(std::unique_ptr<TavrinAlert> alert);
    QStringList sourcePaths() const;

    QTableWidget* m_tableView;
    QPushButton* m_submitAllButton;
    QPushButton* m_addMediaButton;
    QPushButton* m_viewMediaRequirements;
    QPushButton* m_closeButton;
    std::vector<UploadListItemPtr> m_uploadListItems;
    std::optional<QList<Profile>> m_userProfiles;
    std::optional<std::vector<TavrinPresentationPtr>> m_presentationsForSubmission;
    UploadListItemPtr m_uploadListItemToEdit;
    std::function<void()> m_loginCompletion;
    QPointer<ProgressViewController> m_progressViewController;
    SubmissionFactory m_submissionFactory;
    Preparation m_preparation;
    CodecVerdictCache m_codecVerdicts{&UploadListViewController::fileHasInvalidCodec};
    std::vector<TavrinPresentationPtr> m_accepted;
    bool m_waitingForLogin = false;
    bool m_closing = false;
};
