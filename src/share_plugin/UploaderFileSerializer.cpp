/*
 * Turns the files of a presentation into plain maps that can be sent to the uploader service. The
 * list form makes one map per file and keeps the order; the concrete class of a file decides its
 * type number and whether size and duration are added.
 */
#include "UploaderFileSerializer.h"

#include "TavrinScreenRecordingFile.h"
#include "TavrinXMPFile.h"

namespace VorleskTavrin {

QVariantList UploaderFileSerializer::serializeFiles(const QList<TavrinFilePtr>& files)
{
    QVariantList dictionaries;
    // Each pointer is dereferenced unchecked, so the list must hold no null entries.
    for (const TavrinFilePtr& file : files)
        dictionaries.append(serialize(*file));
    return dictionaries;
}

QVariantMap UploaderFileSerializer::serialize(const TavrinFile& file)
{
    QVariantMap dictionary{{QStringLiteral("path"), file.path().toLocalFile()},
                           {QStringLiteral("type"), qint64(getTavrinFileTypeFromTavrinFile(file))},
                           {QStringLiteral("order"), qint64(file.sequence())}};
    if (const auto* media = dynamic_cast<const TavrinScreenRecordingFile*>(&file)) {
        // Format 'f' with no decimals gives whole pixels without an exponent: a width of 1920.0
        // becomes "1920".
        dictionary.insert(QStringLiteral("fileWidth"), QString::number(media->resolution().width(), 'f', 0));
        dictionary.insert(QStringLiteral("fileHeight"), QString::number(media->resolution().height(), 'f', 0));
        const quint64 duration = media->durationInMilliseconds();
        dictionary.insert(QStringLiteral("fileDuration"), duration == 0 ? QStringLiteral("") : QString::number(duration));
    }
    return dictionary;
}

quint32 UploaderFileSerializer::getTavrinFileTypeFromTavrinFile(const TavrinFile& file)
{
    // Only recordings report their own capture type; a file that is neither a recording nor XMP
    // gets 0.
    if (dynamic_cast<const TavrinScreenRecordingFile*>(&file))
        return quint32(file.captureType());
    if (dynamic_cast<const TavrinXMPFile*>(&file))
        return TavrinCaptureTypeXMP;
    return 0;
}

} // namespace VorleskTavrin
