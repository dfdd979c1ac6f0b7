#pragma once

// Told how a download of the update goes.
class UpdateDownloaderDelegate
{
public:
    virtual ~UpdateDownloaderDelegate() = default;

    // The received share of the announced length; negative when the
    // response announced none.
    virtual void updateProgress(double progress) = 0;
    virtual void updateFailed() = 0;
    virtual void updateCompleted() = 0;
};
