#pragma once

#include "HostAnswers.h"
#include "QVXSharingCaptureInfo.h"

// The file the host shares, and the address the plug-in gives back.
class HostCaptureInfo : public QVXSharingCaptureInfo
{
public:
    HostCaptureInfo(QUrl fileURL, QString title);

    QUrl fileURL() const override { return m_fileURL; }
    QString title() const override { return m_title; }
    bool answersSetUploadURL() const override { return HostAnswers::answers("setUploadURL"); }
    void setUploadURL(const QUrl& url) override;

private:
    QUrl m_fileURL;
    QString m_title;
};
