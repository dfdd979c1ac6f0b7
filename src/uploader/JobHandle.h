#pragma once

#include "FileUploadInfo.h"
#include "UploadJob.h"

#include <QMap>
#include <QString>

#include <memory>

// The upload engine's view of one job, which it shares with whoever else holds it.
class JobHandle {
public:
    // A job read from a file, or (isXML) built from XML text.
    JobHandle(const QString& pathOrXML, bool isXML);
    explicit JobHandle(std::shared_ptr<UploadJob> job);
    virtual ~JobHandle() = default;

    virtual bool isComplete() const;
    virtual bool isCancelled() const;
    virtual int numberOfAttemptedUploads() const;
    virtual void incrementNumberOfAttemptedUploads();
    virtual bool isDirty() const;

    // The empty text when the tag is missing.
    QString valueForTag(const QString& tag) const;
    // A dictionary tag's entries; empty when it is missing or not a dictionary.
    QMap<QString, QString> getValuesForTag(const QString& tag) const;
    bool setValueForTag(const QString& tag, const QString& value);
    bool setValueForTag(const QString& tag, qint64 value);

    int numberOfFiles() const;
    FileUploadInfo getFileInfo(int index) const;
    // Writes back path and file identifier (when not empty), type and order.
    void setFileInfo(int index, const FileUploadInfo& info);

    void resetJob();
    void setCancelled(bool cancelled);
    QString path() const;

    UploadJob& job() { return *m_job; }
    const UploadJob& job() const { return *m_job; }

private:
    std::shared_ptr<UploadJob> m_job;
};
