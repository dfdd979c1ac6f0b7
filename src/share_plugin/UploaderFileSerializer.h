/*
 * Declares the stateless conversion of presentation files into maps of path, type and order, with
 * extra fields for recordings.
 */
#pragma once

#include "TavrinFile.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

namespace VorleskTavrin {

class UploaderFileSerializer
{
public:
    static QVariantList serializeFiles(const QList<TavrinFilePtr>& files);
    static QVariantMap serialize(const TavrinFile& file);
    static quint32 getTavrinFileTypeFromTavrinFile(const TavrinFile& file);
};

} // namespace VorleskTavrin
