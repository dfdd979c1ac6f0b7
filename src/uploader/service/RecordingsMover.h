#pragma once

#include "HandedOverFile.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// Takes over files that clients hand to the service from the shared Capturing
// or Importing folder and moves them into the Recordings folder.
class RecordingsMover
{
public:
    // The file, opened and checked, or nothing (with the reason).
    static std::optional<HandedOverFile> acceptedSource(const QString& path, uid_t caller, QString* reason);
    // The new path under a fresh "temp_<n>" name, or nothing (with a reason).
    static std::optional<QString> moveIntoRecordings(HandedOverFile& source, QString* error);
    // Returns a moved file to where it was handed over.
    static void putBack(HandedOverFile& source, const QString& target);
};
