#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include <sys/types.h>

// The files of the Controller folder: the configuration "Uploader.plist", the
// endpoint list "controllers.plist" and the response file "serverResponse.plist".
// Members of the recording group may change that folder, so every file is read
// and replaced relative to the folder held open, never through a symbolic
// link, and the files written stay readable by the group; only the response
// file, whose link the recorder opens, is writable by the service alone.
class ControllerFiles {
public:
    static constexpr qint64 maximumFileSize = 1024 * 1024;
    static constexpr mode_t groupReadableMode = 0664;

    static QString endpointListPath();
    static QString serverResponsePath();

    // A property-list dictionary of the folder; nothing when it is missing,
    // not a regular file, too large or damaged.
    static std::optional<QVariantMap> readDictionary(const QString& path);
    // Replaces the file atomically with the value.
    static bool write(const QString& path, const QVariant& value, mode_t mode = groupReadableMode);

    static bool writeEndpointList(const QStringList& endpoints);
    // The answer of a created presentation, with the start time the client
    // put into its metadata so that a reader can tell its own answer.
    static bool writeServerResponse(const QVariantMap& results, const std::optional<QString>& presentationStartTime);
};
