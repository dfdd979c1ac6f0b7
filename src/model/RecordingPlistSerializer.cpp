/*
 * Stores the state of a recording as one section of the session file and rebuilds a presentation
 * from it. Writing gathers the fields into a map that PlistWriter puts under the "Recording" key;
 * reading goes through SessionFile, which decides between this layout and the legacy reader. Both
 * directions share the key constants below, so changing one makes existing files lose that field.
 * Reading adds files and overwrites the scalar fields, so callers should start from a fresh
 * presentation.
 */
#include "RecordingPlistSerializer.h"

#include "LegacyPlistSerializer.h"
#include "PlistValues.h"
#include "PlistWriter.h"
#include "PropertyList.h"
#include "SessionFile.h"
#include "TavrinVideoFile.h"

namespace {

const QString recordingKey = QStringLiteral("Recording");
const QString filesKey = QStringLiteral("files");
const QString pathKey = QStringLiteral("path");
const QString sequenceKey = QStringLiteral("sequence");
const QString typeKey = QStringLiteral("type");
const QString startTrimKey = QStringLiteral("startTrimPoint");
const QString endTrimKey = QStringLiteral("endTrimPoint");
const QString startTimeKey = QStringLiteral("presentationStartTime");
const QString isTestKey = QStringLiteral("isTest");
const QString screenBackUpKey = QStringLiteral("screenBackUpFile");
const QString cameraBackUpKey = QStringLiteral("cameraBackUpFile");

// Screen and camera segments become TavrinVideoFile objects and system audio a TavrinMediaFile;
// the default branch takes the remaining types, such as tables of contents, as plain TavrinFile
// objects.
TavrinFilePtr fileForEntry(const QString& path, TavrinFileType type, quint64 sequence)
{
    switch (type) {
    case TavrinFileTypeScreen:
    case TavrinFileTypeCamera:
        return TavrinVideoFile::create(path, type, sequence);
    case TavrinFileTypeSystemAudio:
        return TavrinMediaFile::create(path, type, sequence);
    default:
        return TavrinFile::create(path, type, sequence);
    }
}

void insertBackUp(QVariantMap& section, const QString& key, const TavrinFilePtr& backUp)
{
    // Without a backup the key is left out, which backUpUnder later turns into a null pointer.
    if (backUp)
        section.insert(key, backUp->path());
}

TavrinFilePtr backUpUnder(const QVariantMap& section, const QString& key)
{
    const QString path = PlistValues::string(section, key);
    // Only the path is stored; the type is implied by the key, so it is set here.
    return path.isNull() ? nullptr : TavrinFile::create(path, TavrinFileTypeBackupIndex);
}

} // namespace

bool RecordingPlistSerializer::writeRecording(const TavrinPresentation& presentation, const QUrl& file)
{
    if (file.isEmpty())
        return false;
    QVariantMap section{
        {filesKey, filesArrayToBeSerialized(presentation.files())},
        {startTrimKey, presentation.startTrimTime()},
        {endTrimKey, presentation.endTrimTime()},
        {isTestKey, presentation.isTest()},
    };
    // An invalid date is left out instead of stored, and reading the section then leaves the start
    // time invalid.
    if (presentation.startTime().isValid())
        section.insert(startTimeKey, presentation.startTime());
    insertBackUp(section, screenBackUpKey, presentation.currentScreenRecordingBackUp());
    insertBackUp(section, cameraBackUpKey, presentation.currentCameraRecordingBackUp());
    return PlistWriter::writeDictionary(section, recordingKey, file);
}

QVariantList RecordingPlistSerializer::filesArrayToBeSerialized(const TavrinFileList& files)
{
    QVariantList entries;
    for (const TavrinFilePtr& file : files) {
        // The type is stored as its enum number, so renumbering TavrinFileType would change the
        // meaning of files already written.
        entries.append(QVariantMap{
            {pathKey, file->path()},
            {sequenceKey, file->sequence()},
            {typeKey, qint64(file->type())},
        });
    }
    return entries;
}

bool RecordingPlistSerializer::rehydrateRecording(TavrinPresentation& presentation, const QUrl& file)
{
    if (file.isEmpty())
        return false;
    const SessionFile session(file);
    // Any version other than 2 takes this branch, a higher one included: a file marked 3 is
    // searched for the legacy keys.
    if (!session.isVersion2())
        return LegacyPlistSerializer::rehydrateLegacyPresentation(nullptr, &presentation, file);
    return rehydrateRecording(presentation, session.section(recordingKey));
}

bool RecordingPlistSerializer::rehydrateRecording(TavrinPresentation& presentation,
                                                  const std::optional<QVariantMap>& section)
{
    // Returns before the first setter, so a missing section leaves the presentation untouched.
    if (!section)
        return false;
    addFilesToRecording(presentation, *section);
    // A missing trim point or test flag resets the field to 0 or false, whereas a missing backup
    // below leaves the presentation's current one in place.
    presentation.setStartTrimTime(quint64(PlistValues::integer(*section, startTrimKey).value_or(0)));
    presentation.setEndTrimTime(quint64(PlistValues::integer(*section, endTrimKey).value_or(0)));
    presentation.setIsTest(PlistValues::boolean(*section, isTestKey).value_or(false));
    presentation.setStartTime(PlistValues::date(*section, startTimeKey));
    if (const TavrinFilePtr screenBackUp = backUpUnder(*section, screenBackUpKey))
        presentation.setCurrentScreenRecordingBackUp(screenBackUp);
    if (const TavrinFilePtr cameraBackUp = backUpUnder(*section, cameraBackUpKey))
        presentation.setCurrentCameraRecordingBackUp(cameraBackUp);
    return true;
}

void RecordingPlistSerializer::addFilesToRecording(TavrinPresentation& presentation, const QVariantMap& section)
{
    for (const QVariant& entry : PlistValues::array(section, filesKey)) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = entry.toMap();
        // The type picks the class to create, so an entry without it is dropped; a missing
        // sequence only falls back to 0.
        const std::optional<qint64> type = PlistValues::integer(fields, typeKey);
        if (!type)
            continue;
        const quint64 sequence = quint64(PlistValues::integer(fields, sequenceKey).value_or(0));
        presentation.addFile(fileForEntry(PlistValues::string(fields, pathKey), TavrinFileType(*type), sequence));
    }
}
