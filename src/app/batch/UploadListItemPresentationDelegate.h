#pragma once

#include "TavrinPresentation.h"
#include "UploadListItem.h"

// What a row of the upload list asks of the list.
class UploadListItemPresentationDelegate {
public:
    virtual ~UploadListItemPresentationDelegate() = default;
    virtual void uploadPresentation(const TavrinPresentationPtr& presentation) = 0;
    virtual void removeUploadListItem(const UploadListItemPtr& item) = 0;
    virtual void editTitleAndDescription(const UploadListItemPtr& item) = 0;
};
