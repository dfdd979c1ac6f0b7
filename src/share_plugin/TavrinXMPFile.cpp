/*
 * Creates file objects with the XMP capture type already set, held by shared pointers.
 */
#include "TavrinXMPFile.h"

namespace VorleskTavrin {

TavrinXMPFile::TavrinXMPFile(const QUrl& path) : TavrinFile(path, 0, TavrinCaptureTypeXMP) {}

TavrinXMPFilePtr TavrinXMPFile::xmpFileWithPath(const QUrl& path)
{
    return std::make_shared<TavrinXMPFile>(path);
}

} // namespace VorleskTavrin
