#pragma once

#include "XmlElement.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Reads a table of contents back.
class TocReader {
public:
    // None when the file cannot be read or parsed.
    static std::unique_ptr<TocReader> tocReaderWithTocFileUrl(const QString& path);
    static std::unique_ptr<TocReader> initWithData(const QByteArray& data);

    bool loadTocFileFromData(const QByteArray& data);
    // The first entry's title; a null string when there is no entry.
    QString firstSlideTitle() const;

private:
    XmlElementPtr mTocDocument;
};
