#pragma once

#include "UploadListItem.h"
#include "UploadListItemDelegate.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class UploadListItemPresentationDelegate;

// A row of the upload list: a spinner while the file is prepared, the error
// once it failed, the editable details once it is ready.
class UploadListCell : public QWidget, public UploadListItemDelegate {
    Q_OBJECT

public:
    explicit UploadListCell(QWidget* parent = nullptr);
    ~UploadListCell() override;

    static constexpr int titleLimit = 50;
    static constexpr int descriptionLimit = 197;

    // Binds the row to the item and shows it.
    void setUploadListItem(const UploadListItemPtr& item);
    const UploadListItemPtr& uploadListItem() const { return m_uploadListItem; }
    void setDelegate(UploadListItemPresentationDelegate* delegate) { m_delegate = delegate; }

    void uploadListItemAttributeChanged() override;
    void configure(UploadListItemState state);
    void setUpOutlets(const TavrinPresentationPtr& presentation);
    // The Submit rule: anywhere but on a portable drive that cannot hand uploads over.
    static bool uploaderAllowsSubmit();

    void uploadPresentation();
    void removePresentation();
    void editTitleAndDescription();
    void titleDidChange();
    void descriptionDidChange();
    void presenterDidChange();
    void validateTempTitle();

private:
    void setupUi();
    void showFileName(const QString& path);
    QString failureText() const;
    void showFailure();
    void showPreparing();

    QLabel* m_presentationThumbnail;
    QLineEdit* m_presentationTitle;
    QLineEdit* m_presentationDescription;
    QLineEdit* m_presentationPresenter;
    QLabel* m_presentationFilename;
    QLabel* m_presentationDuration;
    QLabel* m_statusLabel;
    QPushButton* m_submitButton;
    QPushButton* m_editButton;
    QPushButton* m_removeButton;
    QWidget* m_presentationDetailsView;
    QWidget* m_presenterRow;
    std::optional<QString> m_temporaryPresentationTitle;
    UploadListItemPtr m_uploadListItem;
    UploadListItemPresentationDelegate* m_delegate = nullptr;
};
