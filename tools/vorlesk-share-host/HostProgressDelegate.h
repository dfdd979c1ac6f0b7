/*
 * Receives the progress and result of a share and passes the final result to one function supplied
 * by the owner. The optional operations ask HostAnswers whether the host claims to answer them, so
 * the same delegate can stand for hosts with different abilities.
 */
#pragma once

#include "HostAnswers.h"
#include "QVXSharingProgressDelegateProtocol.h"

#include <functional>

// Prints every call the plug-in makes and says when the share has ended.
class HostProgressDelegate : public QVXSharingProgressDelegateProtocol
{
public:
    // Running is the caller's starting value before an end arrives; the delegate itself reports
    // one of the other three.
    enum class Outcome { Running, Succeeded, Failed, Cancelled };

    explicit HostProgressDelegate(std::function<void(Outcome)> ended);

    bool answersShareUpdateProgress() const override { return HostAnswers::answers("shareUpdateProgress"); }
    void shareUpdateProgress(float fraction, QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, qint64 bytesSent,
                             qint64 totalSize) override;
    void shareFailed(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const std::optional<TavrinError>& error) override;
    bool answersShareCancelled() const override { return HostAnswers::answers("shareCancelled"); }
    void shareCancelled(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*) override;
    void shareCompletedSuccessfully(QVXSharingProfileProtocol*, QVXSharingCaptureInfo*, const QString& message) override;
    bool answersShareCompletedSuccessfullyWithMessage() const override
    {
        return HostAnswers::answers("shareCompletedSuccessfullyWithMessage");
    }
    void shareCompletedSuccessfullyWithMessage(const QString& message, bool isHalvornCloud) override;

private:
    // Runs inside the plug-in's own call, so it must not be empty and should return quickly.
    std::function<void(Outcome)> m_ended;
};
