#pragma once

#include "TavrinPresentation.h"

#include <QUrl>
#include <QVariant>

// The "Recording" section of the recording-session file: the files, trim
// points, start time, test flag and the backup indexes of the segment in progress.
class RecordingPlistSerializer {
public:
    static bool writeRecording(const TavrinPresentation& presentation, const QUrl& file);
    static QVariantList filesArrayToBeSerialized(const TavrinFileList& files);

    // Reads the section of a version-2 file, or the older layout of any other
    // file; false when the file or its section cannot be read.
    static bool rehydrateRecording(TavrinPresentation& presentation, const QUrl& file);
    static bool rehydrateRecording(TavrinPresentation& presentation, const std::optional<QVariantMap>& section);
    // Adds each stored file as an object of the class its type calls for;
    // entries that are not dictionaries with an integer type are skipped.
    static void addFilesToRecording(TavrinPresentation& presentation, const QVariantMap& section);
};
