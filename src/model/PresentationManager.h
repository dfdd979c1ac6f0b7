#pragma once

#include "TavrinPresentation.h"
#include "XmlElement.h"

#include <functional>
#include <vector>

// The portable recordings list "recordings.xml": recordings saved on a
// portable drive for a later upload, each entry with copies of its files in
// the same folder. Nothing is kept in memory: every call loads the file and
// every change saves the whole file. Changes made in this process are made
// one at a time.
class PresentationManager {
public:
    explicit PresentationManager(QString recordingsFolder);
    // The list in the portable folder beside the recorder.
    PresentationManager();

    static QString presentationManagerFile();
    QString xmlFile() const;
    bool ensureXmlFileExists() const;
    // The root element, or nothing (and a log line) when the file cannot be
    // read or is not a list of recordings.
    XmlElementPtr xmlDocument() const;
    bool saveXml(const XmlElement& root) const;

    std::vector<TavrinPresentationPtr> presentationsArray() const;
    // Copies the presentation's files into the folder and enters a copy of
    // the presentation under a presenter of its own; the presentation passed
    // in is not changed. On failure nothing stays behind in the folder.
    bool addPresentation(const TavrinPresentation& presentation) const;
    // Runs addPresentation on a worker thread, then hands the result to the
    // completion on the application's main thread.
    void addUSBPresentation(const TavrinPresentationPtr& presentation, std::function<void(bool)> completion) const;
    bool updatePresentation(const TavrinPresentation& presentation) const;
    // Removes the entry with the presentation's creation date (and its
    // presenter when that is left empty); its files are not touched.
    bool deletePresentation(const TavrinPresentation& presentation) const;

    static XmlElementPtr findXmlElementForPresentation(const TavrinPresentation& presentation, const XmlElement& root);
    static bool updateXMLElementStringValue(const QString& value, XmlElement& element, const QString& name);

private:
    struct Entry {
        XmlElementPtr presenter;
        XmlElementPtr presentations;
        XmlElementPtr presentation;
    };
    static std::optional<Entry> findEntry(const TavrinPresentation& presentation, const XmlElement& root);
    bool enterPresentation(const TavrinPresentation& copy) const;

    QString recordingsFolder_;
};
