#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

// One file of a job as the upload engine sees it; duration in milliseconds.
class FileUploadInfo {
public:
    FileUploadInfo(QString path, QString fileId, int32_t type, int32_t order, int32_t width, int32_t height,
                   int32_t duration);
    FileUploadInfo(QString path, int32_t type, int32_t order, int32_t width, int32_t height, int32_t duration);
    virtual ~FileUploadInfo() = default;

    const QString& path() const { return m_path; }
    const QString& fileId() const { return m_fileId; }
    int32_t type() const { return m_type; }
    int32_t order() const { return m_order; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t duration() const { return m_duration; }

    // The file opened for reading raw bytes; nullptr when it cannot be opened.
    virtual std::unique_ptr<QFile> createFileStream() const;

private:
    QString m_path;
    QString m_fileId;
    int32_t m_type;
    int32_t m_order;
    int32_t m_width;
    int32_t m_height;
    int32_t m_duration;
};
