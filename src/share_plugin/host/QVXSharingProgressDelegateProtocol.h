#pragma once

#include "TavrinError.h"

#include <QString>

#include <optional>

class QVXSharingCaptureInfo;
class QVXSharingProfileProtocol;

// The host's side of one share. Messages are rich text (escaped text and
// links).
class QVXSharingProgressDelegateProtocol
{
public:
    virtual ~QVXSharingProgressDelegateProtocol() = default;

    virtual bool answersShareUpdateProgress() const { return false; }
    virtual void shareUpdateProgress(float, QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, qint64, qint64) {}

    // The error is absent when the plug-in has none to give.
    virtual void shareFailed(QVXSharingProfileProtocol* profile, QVXSharingCaptureInfo* captureInfo,
                             const std::optional<TavrinError>& error) = 0;

    virtual bool answersShareCancelled() const { return false; }
    virtual void shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*) {}

    virtual void shareCompletedSuccessfully(QVXSharingProfileProtocol* profile, QVXSharingCaptureInfo* captureInfo,
                                            const QString& message) = 0;

    virtual bool answersShareCompletedSuccessfullyWithMessage() const { return false; }
    virtual void shareCompletedSuccessfullyWithMessage(const QString&, bool) {}
};
