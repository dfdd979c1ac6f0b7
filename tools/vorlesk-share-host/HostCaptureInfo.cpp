/*
 * Holds the shared file and title, and prints the upload address, flushed at once for piped
 * readers.
 */
#include "HostCaptureInfo.h"

#include <cstdio>

HostCaptureInfo::HostCaptureInfo(QUrl fileURL, QString title) : m_fileURL(std::move(fileURL)), m_title(std::move(title)) {}

void HostCaptureInfo::setUploadURL(const QUrl& url)
{
    std::printf("upload-url: %s\n", qPrintable(url.toString()));
    std::fflush(stdout);
}
