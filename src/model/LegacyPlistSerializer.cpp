/*
 * Turns the dictionary of an older session file into calls on presentation objects. The file is
 * read once; descriptive fields then go to one target, and files, times and trim points to the
 * other. Entries are read through PlistValues, so a missing or mistyped one becomes a null, empty
 * or default value and does not stop the load.
 */
#include "LegacyPlistSerializer.h"

#include "PlistValues.h"
#include "PropertyList.h"
#include "TavrinVideoFile.h"

namespace {

void readDescription(TavrinPresentation& presentation, const QVariantMap& info)
{
    // Each setter is called even when its entry is missing, and then receives a null string.
    presentation.setTitle(PlistValues::string(info, QStringLiteral("presentationTitle")));
    presentation.setPresentationDescription(PlistValues::string(info, QStringLiteral("presentationDescription")));
    presentation.setProfileId(PlistValues::string(info, QStringLiteral("profileId")));
}

void readMovieSet(TavrinPresentation& recording, const QVariantMap& movieSet)
{
    // The place in the array becomes the sequence number: three segments get 0, 1 and 2. A segment
    // without a path still uses up its number, so those after it keep theirs.
    quint64 sequence = 0;
    for (const QVariant& segment : PlistValues::array(movieSet, QStringLiteral("movieSegments"))) {
        const QString path = PlistValues::string(segment.toMap(), QStringLiteral("path"));
        recording.addFile(TavrinVideoFile::create(path, TavrinFileTypeScreen, sequence++));
    }
    // Tables of contents are numbered from 0 again, apart from the segments. Their entries are
    // plain strings, not dictionaries with a path.
    sequence = 0;
    for (const QVariant& toc : PlistValues::array(movieSet, QStringLiteral("tocFiles"))) {
        const QString path = toc.typeId() == QMetaType::QString ? toc.toString() : QString();
        recording.addFile(TavrinFile::create(path, TavrinFileTypeTableOfContents, sequence++));
    }
}

void readRecording(TavrinPresentation& recording, const QVariantMap& root, const QVariantMap& info)
{
    // The backup index lies at the root of the file, beside the movie set, while the times and the
    // test flag come from the "metaData" dictionary.
    const QString backUp = PlistValues::string(root, QStringLiteral("backupFile"));
    if (!backUp.isNull())
        recording.setCurrentScreenRecordingBackUp(TavrinFile::create(backUp, TavrinFileTypeBackupIndex));
    recording.setStartTime(PlistValues::date(info, QStringLiteral("presentationStartTime")));
    recording.setStartTrimTime(quint64(PlistValues::integer(info, QStringLiteral("startTrimPoint")).value_or(0)));
    recording.setEndTrimTime(quint64(PlistValues::integer(info, QStringLiteral("endTrimPoint")).value_or(0)));
    recording.setIsTest(PlistValues::boolean(info, QStringLiteral("testRecording")).value_or(false));
    readMovieSet(recording, PlistValues::dictionary(root, QStringLiteral("movieSet")));
}

} // namespace

bool LegacyPlistSerializer::rehydrateLegacyPresentation(TavrinPresentation* presentation,
                                                        TavrinPresentation* recording, const QUrl& file)
{
    if (file.isEmpty())
        return false;
    // Both failure returns come before either object is touched, so false means neither was
    // changed. A dictionary without "metaData" still succeeds, with default values.
    const std::optional<QVariantMap> root = PropertyList::readDictionary(file.toLocalFile());
    if (!root)
        return false;
    const QVariantMap info = PlistValues::dictionary(*root, QStringLiteral("metaData"));
    if (presentation)
        readDescription(*presentation, info);
    if (recording)
        readRecording(*recording, *root, info);
    return true;
}
