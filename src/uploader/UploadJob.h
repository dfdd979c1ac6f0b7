#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QXmlStreamWriter;

// Everything the service needs to finish one presentation's upload without its
// client: tags (authorisation, server identifiers, metadata) and the file list.
// Stored as one XML file: root `upload`, one child per tag, then
// `screenRecordingFiles` with one `file` element per file.
class UploadJob {
public:
    // Reads a job file; one that cannot be read or parsed gives a job without tags and files.
    static UploadJob fromPath(const QString& path);
    static UploadJob fromXML(const QByteArray& xml);
    UploadJob(const QVariantMap& tags, const QList<QVariantMap>& files);

    // Ready to upload: authorisation, presentation, profile and endpoint known,
    // and at least one file, each with a path and a server file identifier.
    bool isComplete() const;
    bool isCancelled() const { return m_cancelled; }
    void setCancelled(bool cancelled) { m_cancelled = cancelled; }
    bool isDirty() const { return m_dirty; }
    const std::optional<QString>& path() const { return m_path; }

    int numberOfFiles() const { return static_cast<int>(m_files.size()); }
    QVariantMap& infoForFileNumber(int index) { return m_files[index]; }
    const QList<QVariantMap>& files() const { return m_files; }
    const QVariantMap& tags() const { return m_tags; }

    // A string, or a dictionary of strings; a null value when the tag is missing.
    QVariant valueForTag(const QString& tag) const;
    // False when either is null; otherwise stores the value and marks the job dirty.
    bool setValueForTag(const QVariant& value, const QString& tag);

    // Forgets what the server knew of the job, so that it is created anew.
    void resetJob();

    QByteArray createXML() const;
    // Keeps only the characters XML 1.0 allows, one UTF-16 unit at a time.
    static QString cleanXmlString(const QString& text);
    static void xmlElementForFiles(QXmlStreamWriter& writer, const QList<QVariantMap>& files);

private:
    UploadJob() = default;
    bool readXML(const QByteArray& xml);

    std::optional<QString> m_path;
    bool m_dirty = false;
    bool m_cancelled = false;
    QList<QVariantMap> m_files;
    QVariantMap m_tags;
};
