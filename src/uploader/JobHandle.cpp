/*
 * Presents one shared UploadJob to the upload engine in typed form. Tags and file entries live in
 * the job as QVariants, which are text after a file was read and may be numbers after a change in
 * memory, so the getters here convert through text and the setters hand the values on. Nothing in
 * this code writes to disk: a change stays in memory until JobSpool::updateJob rewrites the job's
 * file.
 */
#include "JobHandle.h"

#include "StringConversions.h"

#include <algorithm>
#include <limits>

namespace {

// Goes through text because a value may be the text "13" from a file or the integer 13 set in
// memory. Clamping before the cast keeps large numbers at the limit instead of wrapping:
// 3000000000 becomes 2147483647.
int32_t wholeNumber(const QVariant& value)
{
    const qint64 number = StringConversions::qvxLongLongValue(value.toString());
    return static_cast<int32_t>(std::clamp<qint64>(number, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace

// A file or text that cannot be parsed does not fail here; it gives a job without tags and files.
JobHandle::JobHandle(const QString& pathOrXML, bool isXML)
    : m_job(std::make_shared<UploadJob>(isXML ? UploadJob::fromXML(pathOrXML.toUtf8())
                                              : UploadJob::fromPath(pathOrXML)))
{
}

// The pointer must not be null, since the methods use it without a check. Changes made through
// this handle are seen by the other holders of the job.
JobHandle::JobHandle(std::shared_ptr<UploadJob> job) : m_job(std::move(job)) {}

bool JobHandle::isComplete() const
{
    return m_job->isComplete();
}

bool JobHandle::isCancelled() const
{
    return m_job->isCancelled();
}

int JobHandle::numberOfAttemptedUploads() const
{
    return wholeNumber(m_job->valueForTag(QStringLiteral("attempts")));
}

void JobHandle::incrementNumberOfAttemptedUploads()
{
    // The count is read, raised and stored as text again, so "2" becomes "3".
    setValueForTag(QStringLiteral("attempts"), numberOfAttemptedUploads() + 1);
}

bool JobHandle::isDirty() const
{
    return m_job->isDirty();
}

QString JobHandle::valueForTag(const QString& tag) const
{
    const QVariant value = m_job->valueForTag(tag);
    if (value.typeId() == QMetaType::QVariantMap)
        return {};
    return value.toString();
}

QMap<QString, QString> JobHandle::getValuesForTag(const QString& tag) const
{
    QMap<QString, QString> values;
    const QVariant value = m_job->valueForTag(tag);
    if (value.typeId() != QMetaType::QVariantMap)
        return values;
    const QVariantMap dictionary = value.toMap();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

bool JobHandle::setValueForTag(const QString& tag, const QString& value)
{
    // A null text is stored as an empty one, so clearing a tag this way leaves it present but
    // empty.
    return m_job->setValueForTag(value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value), tag);
}

bool JobHandle::setValueForTag(const QString& tag, qint64 value)
{
    return m_job->setValueForTag(QString::number(value), tag);
}

int JobHandle::numberOfFiles() const
{
    return m_job->numberOfFiles();
}

FileUploadInfo JobHandle::getFileInfo(int index) const
{
    // The index must lie between 0 and numberOfFiles() - 1.
    const QVariantMap file = m_job->files().at(index);
    return FileUploadInfo(file.value(QStringLiteral("path")).toString(), file.value(QStringLiteral("fileId")).toString(),
                          wholeNumber(file.value(QStringLiteral("type"))),
                          wholeNumber(file.value(QStringLiteral("order"))),
                          wholeNumber(file.value(QStringLiteral("fileWidth"))),
                          wholeNumber(file.value(QStringLiteral("fileHeight"))),
                          wholeNumber(file.value(QStringLiteral("fileDuration"))));
}

// Width, height and duration of the given info are ignored, so the job keeps the ones it had.
void JobHandle::setFileInfo(int index, const FileUploadInfo& info)
{
    QVariantMap& file = m_job->infoForFileNumber(index);
    if (!info.path().isEmpty())
        file.insert(QStringLiteral("path"), info.path());
    if (!info.fileId().isEmpty())
        file.insert(QStringLiteral("fileId"), info.fileId());
    file.insert(QStringLiteral("type"), info.type());
    file.insert(QStringLiteral("order"), info.order());
}

void JobHandle::resetJob()
{
    m_job->resetJob();
}

void JobHandle::setCancelled(bool cancelled)
{
    m_job->setCancelled(cancelled);
}

QString JobHandle::path() const
{
    // A job built from XML text or from tags has no path and gives the empty text, which
    // JobSpool::removeJob relies on.
    return m_job->path().value_or(QString());
}
