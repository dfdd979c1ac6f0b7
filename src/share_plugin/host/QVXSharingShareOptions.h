#pragma once

#include <QString>

// Render options the host applies before it shares; made by the host for
// the plug-in (QVXSharingHostClasses::newShareOptions).
class QVXSharingShareOptions
{
public:
    virtual ~QVXSharingShareOptions() = default;

    virtual void setPresentationTitle(const QString& title) = 0;
    virtual void setPresentationDescription(const QString& description) = 0;
    virtual void setMaxVideoHeight(int height) = 0;
    virtual bool answersSetIncludeQuiz() const { return false; }
    virtual void setIncludeQuiz(bool) {}
    virtual void setUserEmail(const QString& email) = 0;
};
