/*
 * Builds a list of slide entries as an XML tree in memory and writes that tree out whole. A writer
 * made through the factory has already replaced the file with an empty root, so an unwritable path
 * shows at once as a null result. Entries are then placed in the tree by time, and they reach the
 * disk only when save is called.
 */
#include "TocWriter.h"

#include "LocalizedString.h"

#include <QDebug>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

const QString s_root = QStringLiteral("TOCEntries");
const QString s_entry = QStringLiteral("TOCEntry");
const QString s_time = QStringLiteral("TOCTime");

} // namespace

std::unique_ptr<TocWriter> TocWriter::tocWriterWithPath(const QString& path)
{
    auto writer = std::make_unique<TocWriter>(path);
    if (!writer->createTocFile())
        return nullptr;
    return writer;
}

TocWriter::TocWriter(const QString& path)
    : mTocFilePath(path)
{
}

bool TocWriter::createTocFile()
{
    // The constructor leaves the tree null, so this must run before an entry is added or the
    // document saved.
    mTocXmlDocument = XmlElement::create(s_root);
    return write(documentData(false));
}

void TocWriter::addSlideTitle(const QString& title, double time, const QString& body, const QString& notes,
                              int number)
{
    // An untitled slide is named from the translated pattern, so number 3 gives "Slide 3" in
    // English.
    const QString shownTitle = title.isEmpty()
        ? LocalizedString::fromTable(LocalizedString::defaultTable, "Slide %d").replace("%d", QString::number(number))
        : title;
    auto entry = XmlElement::create(s_entry);
    entry->addTextChild(QStringLiteral("TOCTitle"), shownTitle);
    // Stored with six decimals, so 5 becomes "5.000000"; insertionIndexForEntryAtTime parses this
    // text back to order later entries.
    entry->addTextChild(s_time, QString::asprintf("%lf", time));
    entry->addTextChild(QStringLiteral("Body"), body);
    entry->addTextChild(QStringLiteral("Notes"), notes);
    insertChildNode(entry, time);
}

void TocWriter::insertChildNode(const XmlElementPtr& entry, double time)
{
    std::vector<XmlElementPtr> entries = mTocXmlDocument->children();
    // The index is worked out while the tree still holds the old entries, and stays valid for this
    // copy of them.
    entries.insert(entries.begin() + insertionIndexForEntryAtTime(time), entry);
    // A copy again, because the loop below removes children from the tree while it walks the list.
    const std::vector<XmlElementPtr> old = mTocXmlDocument->children();
    for (const XmlElementPtr& child : old)
        mTocXmlDocument->removeChild(child);
    for (const XmlElementPtr& child : entries)
        mTocXmlDocument->addChild(child);
}

unsigned TocWriter::insertionIndexForEntryAtTime(double time) const
{
    const std::vector<XmlElementPtr>& entries = mTocXmlDocument->children();
    // Searching from the end puts a new entry after those with an equal time. With entries at 5
    // and 10, a second 5 stops at the first entry and returns 1; a time below both falls through
    // to 0.
    for (size_t index = entries.size(); index > 0; --index) {
        if (entries[index - 1]->valueForElementName(s_time).toDouble() <= time)
            return static_cast<unsigned>(index);
    }
    return 0;
}

bool TocWriter::save()
{
    if (write(documentData(true)))
        return true;
    qWarning().noquote() << QStringLiteral("Error writing toc xml to file %1").arg(mTocFilePath);
    return false;
}

// Replaced whole in one step, never truncated in place, and readable by the
// presenter alone like the recording it lies beside in the shared folder.
bool TocWriter::write(const QByteArray& data)
{
    QSaveFile file(mTocFilePath);
    // The permissions are narrowed before any data goes in. If a step fails, commit is not reached
    // and QSaveFile discards its temporary file, leaving the old contents in place.
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(data) == data.size() && file.commit();
}

QByteArray TocWriter::documentData(bool indented) const
{
    QByteArray data = R"(<?xml version="1.0" encoding="utf-8"?>)";
    if (indented)
        data += '\n';
    QByteArray root;
    QXmlStreamWriter writer(&root);
    writer.setAutoFormatting(indented);
    writer.setAutoFormattingIndent(2);
    mTocXmlDocument->write(writer);
    return data + root;
}
