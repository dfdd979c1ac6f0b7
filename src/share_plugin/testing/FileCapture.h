#pragma once

#include "QVXSharingCaptureInfo.h"

#include <QString>
#include <QUrl>

// For tests: the host's capture of one file, titled "Captured".
class FileCapture : public QVXSharingCaptureInfo
{
public:
    explicit FileCapture(const QString& path) : m_url(QUrl::fromLocalFile(path)) {}
    QUrl fileURL() const override { return m_url; }
    QString title() const override { return QStringLiteral("Captured"); }

private:
    QUrl m_url;
};
