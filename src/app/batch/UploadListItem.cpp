/*
 * Creates list entries in one of two starting states: a source file enqueued without a
 * presentation, or a presentation already completed without a source. Setters stay silent;
 * attributeChanged tells the row.
 */
#include "UploadListItem.h"

#include "UploadListItemDelegate.h"

UploadListItem::UploadListItem(std::optional<QString> sourceURL, UploadListItemState state,
                               TavrinPresentationPtr presentation)
    : m_sourceURL(std::move(sourceURL))
    , m_state(state)
    , m_presentation(std::move(presentation))
{
}

UploadListItemPtr UploadListItem::importedFile(const QString& sourcePath)
{
    // std::make_shared cannot reach the private constructor, hence new.
    return UploadListItemPtr(new UploadListItem(sourcePath, UploadListItemState::enqueued, nullptr));
}

UploadListItemPtr UploadListItem::portableEntry(const TavrinPresentationPtr& presentation)
{
    return UploadListItemPtr(new UploadListItem(std::nullopt, UploadListItemState::completed, presentation));
}

void UploadListItem::attributeChanged() const
{
    if (m_delegate)
        m_delegate->uploadListItemAttributeChanged();
}
