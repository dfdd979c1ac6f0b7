/*
 * Defines the calls by which the host starts a share, runs the authentication step before it, or
 * cancels it. They return nothing: the outcome of a share goes to the progress delegate, and that
 * of the authentication step to the completion delegate as a submit or a cancel. Optional calls
 * come with an answers method that is false by default, to be asked first.
 */
#pragma once

#include <QString>

class QVXSharingAuthenticationFlowSessionDelegateProtocol;
class QVXSharingCaptureInfo;
class QVXSharingCompletionProtocol;
class QVXSharingHelpDelegate;
class QVXSharingProfileProtocol;
class QVXSharingProgressDelegateProtocol;
class QWidget;

// One share carried out by a plug-in for the host. The host keeps the
// objects it hands over alive until the share has ended.
class QVXSharingShareHandlerProtocol
{
public:
    // Virtual because the host owns a handler through a unique_ptr to this base, from
    // newShareHandler().
    virtual ~QVXSharingShareHandlerProtocol() = default;

    virtual void shareCapture(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                              QVXSharingProfileProtocol* profile) = 0;
    virtual void authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                                    QVXSharingProfileProtocol* profile, const QString& title,
                                                    const QString& description, QWidget* parentWindow) = 0;
    // Both overloads are pure, so a plug-in has to implement the form without the flag as well.
    virtual void authenticateWithCompletionDelegate(QVXSharingCompletionProtocol* completionDelegate,
                                                    QVXSharingProfileProtocol* profile, const QString& title,
                                                    const QString& description, QWidget* parentWindow,
                                                    bool shouldDisableQuizUpload) = 0;
    virtual void shareCaptureWithoutUI(QVXSharingCaptureInfo* captureInfo,
                                       QVXSharingProgressDelegateProtocol* progressDelegate,
                                       QVXSharingProfileProtocol* profile) = 0;
    // The sign-in delegate comes third here, which moves the profile to fourth place.
    virtual void shareCapture(QVXSharingCaptureInfo* captureInfo, QVXSharingProgressDelegateProtocol* progressDelegate,
                              QVXSharingAuthenticationFlowSessionDelegateProtocol* authDelegate,
                              QVXSharingProfileProtocol* profile) = 0;
    virtual void setHelpDelegate(QVXSharingHelpDelegate* helpDelegate) = 0;

    // The default body below does nothing, so a plug-in that supports this overrides both methods.
    virtual bool answersAuthenticateWithProfile() const { return false; }
    virtual void authenticateWithProfile(QVXSharingProfileProtocol*,
                                         QVXSharingAuthenticationFlowSessionDelegateProtocol*) {}
    virtual bool answersCancelShare() const { return false; }
    virtual void cancelShare() {}
};
