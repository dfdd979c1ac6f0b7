/*
 * Holds one upload job as a map of tags and a list of file entries, and turns it into XML and
 * back. A tag is either text, written as an element's content, or a dictionary, written as the
 * attributes of an empty element; the file entries follow in an element of their own. Reading is
 * all or nothing, and writing cleans texts and leaves out names that would make the file
 * unreadable. The dirty flag tells whether the job was changed or built in memory since it was
 * read from its file.
 */
#include "UploadJob.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Job files are a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxJobFileBytes = 16 * 1024 * 1024;

const QString kFilesElement = QStringLiteral("screenRecordingFiles");
const QString kFileElement = QStringLiteral("file");

// Stricter than XML itself: a colon is refused as well. "not an xml name" fails on its spaces and
// "2nd" on its first character.
bool isValidXmlName(const QString& name)
{
    if (name.isEmpty() || name.front().isDigit() || name.front() == QLatin1Char('-') ||
        name.front() == QLatin1Char('.'))
        return false;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QString textOf(const QVariant& value)
{
    return UploadJob::cleanXmlString(value.toString());
}

// A literal carriage return in element text would come back as a line feed;
// written as a character reference it survives the round trip.
void writeTextElement(QXmlStreamWriter& writer, const QString& name, const QString& text)
{
    writer.writeStartElement(name);
    // "a\r\nb" is split into "a" and "\nb" and written as a, a reference to character 13, then the
    // line feed and b.
    const auto pieces = text.split(QLatin1Char('\r'));
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        writer.writeCharacters(pieces[index]);
    }
    writer.writeEndElement();
}

// Attributes whose names XML cannot carry would make the whole file unreadable;
// they are left out so that the rest of the job survives.
void writeAttributes(QXmlStreamWriter& writer, const QVariantMap& attributes)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (!isValidXmlName(it.key())) {
            qWarning("Upload job: left out an entry whose name XML cannot carry");
            continue;
        }
        writer.writeAttribute(it.key(), textOf(it.value()));
    }
}

QVariantMap attributesOf(const QXmlStreamReader& reader)
{
    QVariantMap values;
    for (const auto& attribute : reader.attributes())
        values.insert(attribute.name().toString(), attribute.value().toString());
    return values;
}

QVariantMap readDictionaryTag(QXmlStreamReader& reader)
{
    // The attributes belong to the current start element, so they are copied before the reader
    // moves on. Skipping to the end tag then lets the caller go on with the next sibling.
    const QVariantMap values = attributesOf(reader);
    reader.skipCurrentElement();
    return values;
}

QList<QVariantMap> readFiles(QXmlStreamReader& reader)
{
    QList<QVariantMap> files;
    while (reader.readNextStartElement()) {
        if (reader.name() == kFileElement)
            files.append(attributesOf(reader));
        reader.skipCurrentElement();
    }
    return files;
}

}  // namespace

// A file that is missing, larger than the cap or malformed gives an empty job. The path is kept
// even then, so the spool can still remove the file.
UploadJob UploadJob::fromPath(const QString& path)
{
    UploadJob job;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxJobFileBytes)
        job.readXML(file.read(kMaxJobFileBytes));
    job.m_path = path;
    job.m_dirty = false;
    return job;
}

UploadJob UploadJob::fromXML(const QByteArray& xml)
{
    UploadJob job;
    job.readXML(xml);
    // The job has no file yet, so it counts as unsaved, even if the text could not be parsed and
    // the job is empty.
    job.m_dirty = true;
    return job;
}

UploadJob::UploadJob(const QVariantMap& tags, const QList<QVariantMap>& files)
    : m_dirty(true), m_files(files), m_tags(tags)
{
}

// Fills local maps first and hands them over once the whole text has proved well formed; on an
// error the job stays as it was. The root element's name is not checked.
bool UploadJob::readXML(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QVariantMap tags;
    QList<QVariantMap> files;
    if (reader.readNextStartElement()) {
        while (reader.readNextStartElement()) {
            const QString name = reader.name().toString();
            if (name == kFilesElement)
                files = readFiles(reader);  // the last such element wins
            else if (!reader.attributes().isEmpty())
                tags.insert(name, readDictionaryTag(reader));
            else
                tags.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    // Reads on past the root element so that text cut off or rubbish after its end is noticed as
    // an error.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError())
        return false;
    m_tags = tags;
    m_files = files;
    return true;
}

// A value counts as present when its text is not empty, so a profile of "-1" passes.
bool UploadJob::isComplete() const
{
    for (const char* tag : {"authCode", "presentationId", "profileId", "endpoint"}) {
        if (valueForTag(QLatin1String(tag)).toString().isEmpty())
            return false;
    }
    if (m_files.isEmpty())
        return false;
    for (const auto& file : m_files) {
        if (file.value(QStringLiteral("path")).toString().isEmpty() ||
            file.value(QStringLiteral("fileId")).toString().isEmpty())
            return false;
    }
    return true;
}

QVariant UploadJob::valueForTag(const QString& tag) const
{
    // A missing tag gives an invalid variant, whose text is empty and whose map has no entries.
    return m_tags.value(tag);
}

bool UploadJob::setValueForTag(const QVariant& value, const QString& tag)
{
    if (value.isNull() || tag.isNull())
        return false;
    m_tags.insert(tag, value);
    // Set even when the new value equals the old one.
    m_dirty = true;
    return true;
}

// The profile and the authentication code are kept. The setters below also mark the job as
// changed.
void UploadJob::resetJob()
{
    setValueForTag(QString(QLatin1String("")), QStringLiteral("endpoint"));
    setValueForTag(QString(QLatin1String("")), QStringLiteral("presentationId"));
    setValueForTag(QStringLiteral("0"), QStringLiteral("attempts"));
    for (auto& file : m_files)
        file.remove(QStringLiteral("fileId"));
}

QByteArray UploadJob::createXML() const
{
    // The writer empties the array it is given, so the declaration goes in front afterwards.
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartElement(QStringLiteral("upload"));
    // The map is sorted, so tags are written in key order, whatever order they were set in.
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it) {
        // A tag named like the file list is refused too, since readXML would take it for the list.
        if (!isValidXmlName(it.key()) || it.key() == kFilesElement) {
            qWarning("Upload job: left out a tag whose name XML cannot carry");
            continue;
        }
        if (it.value().typeId() == QMetaType::QVariantMap) {
            writer.writeEmptyElement(it.key());
            writeAttributes(writer, it.value().toMap());
        } else {
            writeTextElement(writer, it.key(), textOf(it.value()));
        }
    }
    xmlElementForFiles(writer, m_files);
    writer.writeEndElement();
    writer.writeEndDocument();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml;
}

void UploadJob::xmlElementForFiles(QXmlStreamWriter& writer, const QList<QVariantMap>& files)
{
    writer.writeStartElement(kFilesElement);
    for (const auto& file : files) {
        writer.writeEmptyElement(kFileElement);
        writeAttributes(writer, file);
    }
    writer.writeEndElement();
}

QString UploadJob::cleanXmlString(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    // Works on single UTF-16 units. Surrogates lie between the two allowed ranges, so characters
    // above U+FFFF disappear whole, while tabs, line feeds and carriage returns stay.
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (allowed)
            cleaned.append(unit);
    }
    return cleaned;
}
