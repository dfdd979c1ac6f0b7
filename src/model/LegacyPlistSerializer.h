#pragma once

#include "TavrinPresentation.h"

#include <QUrl>

// Reads recording-session files written before sections and versions: one
// "metaData" dictionary, the screen movie's backup index and the movie set.
// Such files are only read; the next write replaces them.
class LegacyPlistSerializer {
public:
    // Fills the descriptive fields into presentation and the files, times and
    // backup index into recording, each when given (they may be the same
    // object). False when the file cannot be read as a dictionary.
    static bool rehydrateLegacyPresentation(TavrinPresentation* presentation, TavrinPresentation* recording,
                                            const QUrl& file);
};
