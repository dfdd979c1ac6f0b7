#pragma once

#include "TavrinPresentation.h"
#include "XmlElement.h"

// The "presentation" elements of the portable recordings list. An entry is
// identified by its creation date, the start time to the second in the
// local time zone.
class PresentationXMLSerializer {
public:
    // Nothing when a file is of a type the list cannot hold.
    static XmlElementPtr xmlResentationForPresentation(const TavrinPresentation& presentation);
    // Files are looked for in the given folder; file entries the list cannot
    // have written are left out.
    static TavrinPresentationPtr presentationFromXMLRepresentation(const XmlElement& element, const QString& folder);

    // "yyyy-MM-dd HH:mm:ss Z", for example "2026-12-17 09:30:00 +0100"; empty for no date.
    static QString creationDateText(const QDateTime& date);
    // Invalid for a text not in that form.
    static QDateTime creationDateFromText(const QString& text);
};
