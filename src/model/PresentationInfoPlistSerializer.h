#pragma once

#include "TavrinPresentation.h"

#include <QUrl>
#include <QVariant>

// The "PresentationInfo" section of the recording-session file: title,
// description, profile and presenter name.
class PresentationInfoPlistSerializer {
public:
    static bool writePresentationInfo(const TavrinPresentation& presentation, const QUrl& file);
    // Reads the section of a version-2 file, or the older layout of any other file.
    static void rehydratePresentationInfo(TavrinPresentation& presentation, const QUrl& file);
    // A missing key, or one of another type, leaves its field null.
    static void rehydratePresentationInfo(TavrinPresentation& presentation, const QVariantMap& section);
};
