#pragma once

#include <QString>
#include <QUrl>

// What the host hands over to share: the rendered file and its title.
class QVXSharingCaptureInfo
{
public:
    virtual ~QVXSharingCaptureInfo() = default;

    virtual QUrl fileURL() const = 0;
    virtual QString title() const = 0;

    virtual bool answersSetUploadURL() const { return false; }
    virtual void setUploadURL(const QUrl&) {}
};
