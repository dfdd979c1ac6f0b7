#pragma once

#include <QString>

class QVXSharingShareOptions;

// The host's side of a share whose editor runs before the host renders.
class QVXSharingCompletionProtocol
{
public:
    virtual ~QVXSharingCompletionProtocol() = default;

    virtual bool answersUserDidSubmitPresentationWithShareOptions() const { return false; }
    virtual void userDidSubmitPresentationWithShareOptions(QVXSharingShareOptions&) {}
    virtual void userDidSubmitPresentation(const QString& title, const QString& description) = 0;
    virtual void userDidCancel() = 0;
};
