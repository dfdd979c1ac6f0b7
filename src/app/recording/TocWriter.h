#pragma once

#include "XmlElement.h"

#include <QString>

#include <memory>

// The table of contents of one recording segment: an XML list of the slides shown, in order
// of their times, rewritten whole after every slide.
class TocWriter {
public:
    // None when the file cannot be created.
    static std::unique_ptr<TocWriter> tocWriterWithPath(const QString& path);

    explicit TocWriter(const QString& path);
    // Replaces any file at the path with an empty table of contents.
    bool createTocFile();
    // Inserts one entry by its time; the file is written by save.
    void addSlideTitle(const QString& title, double time, const QString& body, const QString& notes, int number);
    void insertChildNode(const XmlElementPtr& entry, double time);
    unsigned insertionIndexForEntryAtTime(double time) const;
    // Writes the document, indented, in one atomic step.
    bool save();

    const XmlElementPtr& tocXmlDocument() const { return mTocXmlDocument; }

private:
    QByteArray documentData(bool indented) const;
    bool write(const QByteArray& data);

    QString mTocFilePath;
    XmlElementPtr mTocXmlDocument;
};
