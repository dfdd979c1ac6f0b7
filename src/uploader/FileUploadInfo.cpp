#include "FileUploadInfo.h"

FileUploadInfo::FileUploadInfo(QString path, QString fileId, int32_t type, int32_t order, int32_t width,
                               int32_t height, int32_t duration)
    : m_path(std::move(path)),
      m_fileId(std::move(fileId)),
      m_type(type),
      m_order(order),
      m_width(width),
      m_height(height),
      m_duration(duration)
{
}

FileUploadInfo::FileUploadInfo(QString path, int32_t type, int32_t order, int32_t width, int32_t height,
                               int32_t duration)
    : FileUploadInfo(std::move(path), QString(), type, order, width, height, duration)
{
}

std::unique_ptr<QFile> FileUploadInfo::createFileStream() const
{
    auto file = std::make_unique<QFile>(m_path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}
