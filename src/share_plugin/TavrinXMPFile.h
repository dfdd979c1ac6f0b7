#pragma once

#include "TavrinFile.h"

namespace VorleskTavrin {

// The XMP side file that a host writes beside its rendered media.
class TavrinXMPFile : public TavrinFile
{
public:
    explicit TavrinXMPFile(const QUrl& path);
    static std::shared_ptr<TavrinXMPFile> xmpFileWithPath(const QUrl& path);
};

using TavrinXMPFilePtr = std::shared_ptr<TavrinXMPFile>;

} // namespace VorleskTavrin
