#pragma once

// Told when an upload-list item's state, presentation or error changed.
class UploadListItemDelegate {
public:
    virtual ~UploadListItemDelegate() = default;
    virtual void uploadListItemAttributeChanged() = 0;
};
