#pragma once

#include "TavrinError.h"
#include "TavrinPresentation.h"
#include "UploadListItemState.h"

#include <QString>

#include <memory>
#include <optional>

class UploadListItem;
class UploadListItemDelegate;
using UploadListItemPtr = std::shared_ptr<UploadListItem>;

// One entry of the upload list: a file being imported, or a presentation
// ready to submit. Its fields are written on the main thread only.
class UploadListItem {
public:
    // A file to import, waiting for its preparation.
    static UploadListItemPtr importedFile(const QString& sourcePath);
    // A recording saved on the portable drive, ready as it is.
    static UploadListItemPtr portableEntry(const TavrinPresentationPtr& presentation);

    const std::optional<QString>& sourceURL() const { return m_sourceURL; }
    const std::optional<TavrinError>& error() const { return m_error; }
    UploadListItemState state() const { return m_state; }
    const TavrinPresentationPtr& presentation() const { return m_presentation; }
    UploadListItemDelegate* delegate() const { return m_delegate; }

    void setError(const std::optional<TavrinError>& error) { m_error = error; }
    void setState(UploadListItemState state) { m_state = state; }
    void setPresentation(const TavrinPresentationPtr& presentation) { m_presentation = presentation; }
    // The row showing the item; a row leaving it clears this itself.
    void setDelegate(UploadListItemDelegate* delegate) { m_delegate = delegate; }
    // Tells the row, if any, to show the item afresh.
    void attributeChanged() const;

private:
    UploadListItem(std::optional<QString> sourceURL, UploadListItemState state, TavrinPresentationPtr presentation);

    std::optional<QString> m_sourceURL;
    std::optional<TavrinError> m_error;
    UploadListItemState m_state;
    TavrinPresentationPtr m_presentation;
    UploadListItemDelegate* m_delegate = nullptr;
};
