#pragma once

#include "TavrinFile.h"
#include "XmlElement.h"

// The "file" elements of the portable recordings list: the file's name as
// text, its type and, by type, its order, duration and picture size.
class TavrinFileXMLSerializer {
public:
    // Whether the list can hold files of the type (screen, table of contents,
    // thumbnail, camera, system audio).
    static bool isStorableType(TavrinFileType type);
    // Nothing for a type the list cannot hold.
    static XmlElementPtr xmlRepresentationForFile(const TavrinFile& file);
    // The file lies in the given folder under the element's text. Nothing for
    // a type the list cannot hold or a text that names no file of that folder.
    static TavrinFilePtr fileFromXMLRepresentation(const XmlElement& element, const QString& folder);
};
