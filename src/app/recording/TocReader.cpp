/*
 * Parses a table of contents from a file or from bytes; callers get a reader only after parsing
 * succeeds, and null otherwise.
 */
#include "TocReader.h"

#include <QFile>

std::unique_ptr<TocReader> TocReader::tocReaderWithTocFileUrl(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return initWithData(file.readAll());
}

std::unique_ptr<TocReader> TocReader::initWithData(const QByteArray& data)
{
    auto reader = std::make_unique<TocReader>();
    if (!reader->loadTocFileFromData(data))
        return nullptr;
    return reader;
}

bool TocReader::loadTocFileFromData(const QByteArray& data)
{
    // A failed parse also discards the document loaded before.
    mTocDocument = XmlElement::parseDocument(data);
    return mTocDocument != nullptr;
}

QString TocReader::firstSlideTitle() const
{
    // Calling front() on an empty list is undefined, so this check must come first.
    if (!mTocDocument || mTocDocument->children().empty())
        return {};
    return mTocDocument->children().front()->valueForElementName(QStringLiteral("TOCTitle"));
}
