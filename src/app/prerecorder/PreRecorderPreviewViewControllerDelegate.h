#pragma once

// Told when the presenter clicks the live preview.
class PreRecorderPreviewViewControllerDelegate {
public:
    virtual ~PreRecorderPreviewViewControllerDelegate() = default;
    virtual void previewViewPressed() = 0;
};
