#pragma once

#include <QString>

#include <optional>

// Takes over files that clients hand to the service: only regular files that
// really lie in the shared Capturing or Importing folder, once symbolic links
// and dot components are resolved, and moves them into the Recordings folder.
class RecordingsMover
{
public:
    // The file's real path, or nothing when it lies elsewhere or is no regular file.
    static std::optional<QString> acceptedSourcePath(const QString& path);
    // The new path under a fresh "temp_<n>" name, or nothing (with a reason).
    static std::optional<QString> moveIntoRecordings(const QString& source, QString* error);

private:
    // For a rename across file systems: copy, flush to disk, then delete.
    static bool copySyncAndRemove(const QString& source, const QString& target, QString* error);
};
