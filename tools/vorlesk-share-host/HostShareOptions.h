/*
 * Collects the render options a plug-in sets, giving back the title and description through
 * accessors. Both are empty strings until set.
 */
#pragma once

#include "HostAnswers.h"
#include "QVXSharingShareOptions.h"

// Render options as the host would apply them; printed.
class HostShareOptions : public QVXSharingShareOptions
{
public:
    void setPresentationTitle(const QString& title) override;
    void setPresentationDescription(const QString& description) override;
    void setMaxVideoHeight(int height) override;
    // Depends on the configured answers, so a host without the quiz option can be imitated.
    bool answersSetIncludeQuiz() const override { return HostAnswers::answers("setIncludeQuiz"); }
    void setIncludeQuiz(bool include) override;
    void setUserEmail(const QString& email) override;

    const QString& title() const { return m_title; }
    const QString& description() const { return m_description; }

private:
    QString m_title;
    QString m_description;
};
